// mxq-hosted: the saver in a daemon's window, as mxq hands it over, without the toolkit.
#include "hosted.h"
#include "system/exit_codes.h"
#include "system/messages.h"

int main(int argc, char** argv) {
  mxq::QuitSignals quitSignals(true);  // a daemon's saver dies by the daemon's signal
  const mxq::CommandLine commandLine = mxq::CommandLine::FromArguments(argc, argv);
  const std::optional<mxq::SaverOptions> options = mxq::ReadSaverOptions(commandLine);
  if (!options) return mxq::kExitFailure;
  if (!options->Hosted() || commandLine.IsSetupMode() || options->request != mxq::SaverOptions::Request::kRun) {
    mxq::SayLine("mxq-hosted only draws in a daemon's window (--root or --window-id); run mxq");
    return mxq::kExitFailure;
  }
  return mxq::RunHosted(*options, quitSignals);
}
