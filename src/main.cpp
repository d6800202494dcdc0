// The program's entry, without the toolkit: the options that need no desktop, the saver run here
// (saver_program.h), and the other runs handed to their programs before any thread starts, so
// that no library of another is mapped: the idle watcher to mxq-idle (idle/watcher.h), setup
// mode to mxq-setup, the one program that loads Qt. This program maps what the saver needs and
// no more (not the watcher's bus libraries, not Qt): every daemon's run starts as fast as the
// saver alone can.
#include <cstdio>
#include <optional>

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
  // exec would then lose.
  const mxq::RunKind kind = mxq::KindOfRun(commandLine, options);
  if (kind == mxq::RunKind::kIdleWatcher) mxq::ExecHelper("mxq-idle", argv);
  if (kind == mxq::RunKind::kSetup) mxq::ExecHelper("mxq-setup", argv);
  // A daemon's saver dies by the daemon's signal from here on, the death a daemon expects.
  mxq::QuitSignals quitSignals(kind == mxq::RunKind::kSaver && options.Hosted());
  switch (kind) {
    case mxq::RunKind::kHelp:
      std::fputs(mxq::UsageText().c_str(), stdout);
      return mxq::kExitOrderly;
    case mxq::RunKind::kVersion:
      std::printf("mxq %s\n", MXQ_VERSION);
      return mxq::kExitOrderly;
    case mxq::RunKind::kSaver:
      return mxq::RunSaver(options, quitSignals);
    case mxq::RunKind::kEnd:
      return mxq::EndRunningSaver();
    case mxq::RunKind::kIdleWatcher:
      mxq::SayLine("cannot watch for idleness: mxq-idle is not installed beside mxq");
      return mxq::kExitFailure;
    case mxq::RunKind::kSetup:
      break;
  }
  mxq::SayLine("cannot show the setup dialog: mxq-setup is not installed beside mxq");
  return mxq::kExitFailure;
}
