// mxq-idle: the idle watcher, as mxq hands it over, without the toolkit or the saver's libraries.
#include "idle/watcher.h"
#include "system/exit_codes.h"
#include "system/messages.h"

int main(int argc, char** argv) {
  mxq::QuitSignals quitSignals;
  const mxq::CommandLine commandLine = mxq::CommandLine::FromArguments(argc, argv);
  const std::optional<mxq::SaverOptions> options = mxq::ReadSaverOptions(commandLine);
  if (!options) return mxq::kExitFailure;
  if (!options->idleSeconds || commandLine.IsSetupMode() || options->request != mxq::SaverOptions::Request::kRun) {
    mxq::SayLine("mxq-idle only watches for idleness (--idle SECONDS); run mxq");
    return mxq::kExitFailure;
  }
  return mxq::RunIdleWatcher(*options, argv, quitSignals);
}
