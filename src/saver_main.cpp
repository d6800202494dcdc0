// mxq-saver: the saver alone, without the toolkit, as the idle watcher runs it.
#include "saver_program.h"
#include "system/exit_codes.h"
#include "system/messages.h"

int main(int argc, char** argv) {
  const mxq::CommandLine commandLine = mxq::CommandLine::FromArguments(argc, argv);
  const std::optional<mxq::SaverOptions> options = mxq::ReadSaverOptions(commandLine);
  // A daemon's saver dies by the daemon's signal from the first instruction on.
  mxq::QuitSignals quitSignals(options && options->Hosted());
  if (!options) return mxq::kExitFailure;
  if (mxq::KindOfRun(commandLine, *options) != mxq::RunKind::kSaver) {
    mxq::SayLine("mxq-saver only runs the saver (setup, help and --idle are mxq's); run mxq");
    return mxq::kExitFailure;
  }
  return mxq::RunSaver(*options, quitSignals);
}
