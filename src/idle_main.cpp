// mxq-idle: the idle watcher, as mxq hands it over, without the toolkit or the saver's libraries.
#include <malloc.h>

#include "idle/watcher.h"
#include "system/exit_codes.h"
#include "system/messages.h"

int main(int argc, char** argv) {
  // It waits for hours on every login: one heap for all its threads (the quit signals', the one
  // that asks the desktop for a first answer), not one more for each that allocates.
  mallopt(M_ARENA_MAX, 1);
  mxq::QuitSignals quitSignals;
  const mxq::CommandLine commandLine = mxq::CommandLine::FromArguments(argc, argv);
  const std::optional<mxq::SaverOptions> options = mxq::ReadSaverOptions(commandLine);
  if (!options) return mxq::kExitFailure;
  if (mxq::KindOfRun(commandLine, *options) != mxq::RunKind::kIdleWatcher) {
    mxq::SayLine("mxq-idle only watches for idleness (--idle SECONDS); run mxq");
    return mxq::kExitFailure;
  }
  return mxq::RunIdleWatcher(*options, argv, quitSignals);
}
