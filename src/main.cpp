// The program's entry, without the toolkit: the options that need no desktop, then each run
// handed to its program before any thread starts, so that no library of another is mapped: the
// saver to mxq-saver (saver_program.h), the idle watcher to mxq-idle (idle/watcher.h), setup mode
// to mxq-setup, the one program that loads Qt. Where mxq-saver or mxq-idle is missing, this
// program runs the saver or the watcher itself.
#include <cstdio>
#include <optional>

#include "idle/watcher.h"
#include "saver_program.h"
#include "system/command_line.h"
#include "system/exit_codes.h"
#include "system/helpers.h"
#include "system/messages.h"
#include "system/quit_signals.h"
#include "system/saver_options.h"

int main(int argc, char** argv) {
  const mxq::CommandLine commandLine = mxq::CommandLine::FromArguments(argc, argv);
  const std::optional<mxq::SaverOptions> read = mxq::ReadSaverOptions(commandLine);
  if (!read) return mxq::kExitFailure;
  const mxq::SaverOptions& options = *read;
  // Handed over before any thread runs: no thread of this image can take a quit signal that the
  // exec would then lose, and until the program takes the signals a daemon's signal has its
  // default action, the death a daemon expects.
  const mxq::RunKind kind = mxq::KindOfRun(commandLine, options);
  if (kind == mxq::RunKind::kSaver) mxq::ExecHelper("mxq-saver", argv);
  if (kind == mxq::RunKind::kIdleWatcher) mxq::ExecHelper("mxq-idle", argv);
  if (kind == mxq::RunKind::kSetup) mxq::ExecHelper("mxq-setup", argv);
  mxq::QuitSignals quitSignals;
  switch (kind) {
    case mxq::RunKind::kHelp:
      std::fputs(mxq::UsageText().c_str(), stdout);
      return mxq::kExitOrderly;
    case mxq::RunKind::kVersion:
      std::printf("mxq %s\n", MXQ_VERSION);
      return mxq::kExitOrderly;
    case mxq::RunKind::kSaver:
      return mxq::RunSaver(options, quitSignals);
    case mxq::RunKind::kIdleWatcher:
      return mxq::RunIdleWatcher(options, argv, quitSignals);
    case mxq::RunKind::kSetup:
      break;
  }
  mxq::SayLine("cannot show the setup dialog: mxq-setup is not installed beside mxq");
  return mxq::kExitFailure;
}
