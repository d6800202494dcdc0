// Pictures of the program, made by its own code on Qt's offscreen platform:
//   mxq-render icon SIZE FILE                          MAINICON at SIZE (a multiple of 32), as PNG
//   mxq-render swarm WIDTH HEIGHT TICKS SEED FILE [KEY=VALUE]...
//                                                      the swarm after TICKS ticks from SEED
//   mxq-render dialog FILE                             the setup dialog with the default settings
#include <QImage>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/bitmap.h"
#include "core/integer_text.h"
#include "core/random.h"
#include "core/scene.h"
#include "core/settings.h"
#include "core/swarm.h"
#include "ui/application.h"
#include "ui/setup/main_icon.h"
#include "ui/setup/setup_dialog.h"

namespace {

bool Swarm(int width, int height, int ticks, std::uint64_t seed, const char* file, int extraCount, char** extra) {
  mxq::Settings settings;
  for (int i = 0; i < extraCount; ++i) {
    const std::string pair = extra[i];
    const std::size_t equals = pair.find('=');
    for (const mxq::SettingInfo& info : mxq::kSettingTable) {
      if (equals != std::string::npos && pair.substr(0, equals) == info.key) {
        settings.*info.field = mxq::Low16(mxq::ParseInteger(pair.substr(equals + 1)));
      }
    }
  }
  mxq::Scene scene(settings, mxq::RandomGenerator::ReproducibleSeeds(seed));
  scene.Reset(width, height);
  for (int tick = 0; tick < ticks; ++tick) scene.Tick();
  const QImage image(reinterpret_cast<const uchar*>(scene.GetPicture().Data()), width, height,
                     static_cast<qsizetype>(width) * 4, QImage::Format_RGB32);
  return image.save(file, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});  // a tool of the build: quiet
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  int toolkitArgc = 1;
  mxq::Application application(toolkitArgc, argv);
  application.SetTitle("TORV");
  const std::string command = argc > 1 ? argv[1] : "";
  bool saved = false;
  try {
    if (command == "icon" && argc == 4) {
      saved = mxq::ScaledMainIcon(std::atoi(argv[2])).save(argv[3], "PNG");
    } else if (command == "swarm" && argc >= 7) {
      saved = Swarm(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::strtoull(argv[5], nullptr, 10),
                    argv[6], argc - 7, argv + 7);
    } else if (command == "dialog" && argc == 3) {
      mxq::Settings settings;
      mxq::TForm1 dialog(application, settings, {});
      dialog.show();
      application.processEvents();
      saved = dialog.grab().save(argv[2], "PNG");
    } else {
      std::fprintf(stderr,
                   "usage: mxq-render icon SIZE FILE | swarm W H TICKS SEED FILE [KEY=VALUE]... | dialog FILE\n");
      return 64;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "mxq-render: %s\n", error.what());
    return 1;
  }
  if (!saved) std::fprintf(stderr, "mxq-render: could not write the picture\n");
  return saved ? 0 : 1;
}
