/*
 * Parses the command line, then builds the program around one service link whose port is either a
 * real serial port or the in-process virtual sensor, optionally placed in a chamber loaded from a
 * file. The link can have a trace file attached, and it is shared by the main window view and the
 * service record. A run with a screenshot option is unattended: StreamUi stands in for every
 * dialog, and two single-shot timers connect, switch polling on, wait, save the pictures and close
 * the window. Run blocks in the view's modal loop and returns the exit code those timers may have
 * changed.
 */
#include "app/c_merido_app.h"

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "app/c_merido_dlg_view.h"
#include "app/qt_download_page_reader.h"
#include "config/service_record.h"
#include "platform/clock.h"
#include "platform/port_names.h"
#include "platform/program_files.h"
#include "protocol/link_trace.h"
#include "protocol/service_link.h"
#include "recording/c_logging.h"
#include "recording/local_time.h"
#include "reports/report_base_folder.h"
#include "sim/sensor_line.h"
#include "sim/sensor_model.h"
#include "views/qt_event_pump.h"
#include "views/trend_window.h"

namespace korvin {

namespace {

// Exit code 1 covers a trace file that cannot be opened, a failed connect and a picture that could
// not be saved; exit code 2 covers bad arguments and a chamber that cannot be used.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr char kSimulateOption[] = "--simulate";
constexpr char kSimulatePrefix[] = "--simulate=";
constexpr char kScreenshotOption[] = "--screenshot";
constexpr char kFactoryOption[] = "--factory";
constexpr char kTrendScreenshotOption[] = "--screenshot-trend";
constexpr char kScreenshotAfterOption[] = "--screenshot-after";
constexpr char kTraceOption[] = "--trace";
// The upper bound for --simulate=TYPE, so the parsed long fits the uint16_t device type.
constexpr uint16_t kMaxDeviceType = 0xFFFF;
// Without --screenshot-after the screenshot is taken once two polls have shown their values.
constexpr int kScreenshotPolls = 2;
// Added to the run time before the window is grabbed.
constexpr int kScreenshotSettleMs = 300;
constexpr int kMsPerSecond = 1000;
// A day: the trend buffer holds no more.
constexpr long kMaxScreenshotAfterSeconds = 24 * 60 * 60;

constexpr char kUsage[] =
    "usage: korvin [--simulate[=TYPE] [--chamber FILE]] [--factory] [--screenshot FILE]\n"
    "              [--screenshot-trend FILE] [--screenshot-after SECONDS] [--trace FILE]\n"
    "\n"
    "  --simulate[=TYPE]           every COM port reaches a built-in virtual sensor of device\n"
    "                              type TYPE (default 0x1030)\n"
    "  --chamber FILE              with --simulate: the virtual sensor sits in a chamber whose\n"
    "                              true dew point, temperature and pressure FILE holds\n"
    "  --factory                   factory mode: the main window shows \"Calibration data\"\n"
    "  --screenshot FILE           connect, switch the online values on, save the main window\n"
    "                              as a PNG picture after two polls and exit\n"
    "  --screenshot-trend FILE     the same, with the trend window open: save the trend window\n"
    "                              as a PNG picture\n"
    "  --screenshot-after SECONDS  let the online values run this long (1 to 86400 seconds of\n"
    "                              real time) before the pictures are taken\n"
    "  --trace FILE                write every exchange on the serial line to FILE (replaced if\n"
    "                              it exists), one decoded line per event, as it happens\n"
    "  --bench [--port P ...]      the bench window instead of the main window: many sensors at\n"
    "                              once against one reference (with --simulate, virtual ones)\n"
    "  --help\n";

// Messages of an unattended run go to the error stream; questions are answered with no.
class StreamUi final : public Ui {
 public:
  // Only installed through SetUiOverride in screenshot runs, so nothing can block waiting for a
  // click.
  void Message(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  bool AskYesNo(const std::string& text) override {
    Message(text);
    return false;
  }
  bool AskOkCancel(const std::string& text) override {
    Message(text);
    return false;
  }
};

// Returns what QImage::save reports, so an unwritable path gives false.
bool SaveScreenshot(QWidget& window, const std::string& file) {
  // Saved without alpha: the picture is a window, and RGB PNGs are what every reader expects.
  const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB888);
  return image.save(QString::fromStdString(file), "PNG");
}

// Where the pictures of an unattended run go once the values have run long enough.
bool SaveScreenshots(CMeridoDlgView& view, const CMeridoApp::Options& options) {
  // Starts true so that an option that was not given does not count as a failure.
  bool saved = true;
  if (!options.screenshotFile.empty()) saved = SaveScreenshot(view, options.screenshotFile);
  if (!options.trendScreenshotFile.empty()) {
    TrendWindow* trend = view.trendWindow();
    // SaveScreenshot comes before `&& saved`, so the trend picture is still attempted after the
    // main picture failed, and that earlier failure still makes the result false. A closed trend
    // window counts as a failure.
    saved = trend != nullptr && SaveScreenshot(*trend, options.trendScreenshotFile) && saved;
  }
  return saved;
}

}  // namespace

const char* CMeridoApp::Usage() {
  return kUsage;
}

std::optional<CMeridoApp::Options> CMeridoApp::ParseArguments(const std::vector<std::string>& args,
                                                              std::string& error) {
  Options options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == kSimulateOption) {
      options.simulate = true;
    } else if (arg.rfind(kSimulatePrefix, 0) == 0) {
      // sizeof includes the terminating NUL, so this skips the 11 characters of "--simulate=".
      const std::string value = arg.substr(sizeof kSimulatePrefix - 1);
      char* end = nullptr;
      // Base 0 accepts a 0x prefix as hex and a leading 0 as octal: "0x1030" gives 4144 and "010"
      // gives 8.
      const long type = std::strtol(value.c_str(), &end, 0);
      // The empty check is needed because strtol on "" returns 0 with end at the NUL. The *end
      // test rejects trailing text such as "0x10z". An out-of-range value from strtol comes back
      // as LONG_MAX or LONG_MIN and fails the range test.
      if (value.empty() || end == nullptr || *end != '\0' || type < 0 || type > kMaxDeviceType) {
        error = "--simulate takes a device type code such as 0x1030";
        return std::nullopt;
      }
      options.simulate = true;
      options.simulatedType = static_cast<uint16_t>(type);
    } else if (arg == "--chamber") {
      // The next argument is taken as the file name whatever it looks like, so "--chamber
      // --factory" names a file "--factory".
      if (i + 1 >= args.size()) {
        error = "--chamber needs a file name";
        return std::nullopt;
      }
      options.chamberFile = args[++i];
    } else if (arg == kFactoryOption) {
      options.factory = true;
    } else if (arg == kScreenshotOption) {
      if (i + 1 >= args.size()) {
        error = "--screenshot needs a file name";
        return std::nullopt;
      }
      options.screenshotFile = args[++i];
    } else if (arg == kTrendScreenshotOption) {
      if (i + 1 >= args.size()) {
        error = "--screenshot-trend needs a file name";
        return std::nullopt;
      }
      options.trendScreenshotFile = args[++i];
    } else if (arg == kTraceOption) {
      if (i + 1 >= args.size()) {
        error = "--trace needs a file name";
        return std::nullopt;
      }
      options.traceFile = args[++i];
    } else if (arg == kScreenshotAfterOption) {
      // A missing value becomes an empty string and is rejected below. Base 10 here, so "0x10"
      // fails at the 'x'.
      const std::string value = i + 1 < args.size() ? args[++i] : std::string();
      char* end = nullptr;
      const long seconds = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || end == nullptr || *end != '\0' || seconds < 1 ||
          seconds > kMaxScreenshotAfterSeconds) {
        error = "--screenshot-after takes a number of seconds from 1 to 86400";
        return std::nullopt;
      }
      options.screenshotAfterSeconds = static_cast<int>(seconds);
    } else {
      error = "unknown argument " + arg;
      return std::nullopt;
    }
  }
  // Checked after the loop, so the options may come in any order.
  if (options.screenshotAfterSeconds > 0 && options.screenshotFile.empty() &&
      options.trendScreenshotFile.empty()) {
    error = "--screenshot-after needs --screenshot or --screenshot-trend";
    return std::nullopt;
  }
  return options;
}

int CMeridoApp::Run(int argc, char** argv) {
  // The usage needs no window system: it is printed before Qt starts, so nothing Qt says at its
  // start (about the session, the display) gets mixed into it or into the manual page made of it.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    }
  }
  // QApplication removes the options it recognises itself from argv, so args built below hold only
  // the program's own.
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kApplicationName));

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  std::string error;
  const std::optional<Options> options = ParseArguments(args, error);
  if (!options) {
    std::fprintf(stderr, "korvin: %s\n\n%s", error.c_str(), kUsage);
    return kExitUsage;
  }
  if (options->help) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }

  // Stays null without --chamber; the sensor line is then opened without a chamber.
  std::shared_ptr<sim::Chamber> chamber;
  if (!options->chamberFile.empty()) {
    if (!options->simulate) {
      std::fprintf(stderr, "korvin: --chamber is for the virtual sensor: add --simulate\n");
      return kExitUsage;
    }
    chamber = std::make_shared<sim::Chamber>(options->chamberFile);
    std::string chamberError;
    if (!chamber->Load(chamberError)) {
      std::fprintf(stderr, "korvin: %s\n", chamberError.c_str());
      return kExitUsage;
    }
  }
  SteadyClock clock;
  // Passing nullopt selects a real port; line must outlive link, which dereferences line.port.
  const sim::SensorLine line = sim::OpenSensorLine(
      options->simulate ? std::optional<uint16_t>(options->simulatedType) : std::nullopt, clock,
      chamber);
  QtEventPump pump;
  ServiceLink link(*line.port, clock, pump, &ResolvePortName);
  // Owned here; the link only gets the raw pointer, so this must stay alive while the link can
  // trace.
  std::unique_ptr<LinkTrace> trace;
  if (!options->traceFile.empty()) {
    std::string traceError;
    trace = LinkTrace::OpenFile(options->traceFile, clock, traceError);
    if (trace == nullptr) {
      std::fprintf(stderr, "korvin: %s\n", traceError.c_str());
      return kExitFailure;
    }
    link.SetTrace(trace.get());
  }
  CLogging logging;
  QtDownloadPageReader pageReader;

  CMeridoDlg::Options windowOptions;
  windowOptions.factory = options->factory;
  windowOptions.programFolder = ReportBaseFolderAtStartUp(ProgramFolder());
  windowOptions.configFolder = UserConfigFolder();
  // Takes references to link, pump, logging and pageReader, all declared earlier and therefore
  // destroyed after the view.
  CMeridoDlgView view(link, pump, logging, pageReader, windowOptions);
  // Every write to a sensor goes to its service log, and a backup is taken before the first
  // dialog of a connection that may write.
  ServiceRecord serviceRecord(
      link, windowOptions.programFolder, std::string(mainwindow::kTitle),
      [] { return FormatIsoLocalTime(CurrentLocalTime()); },
      [&view](const std::string& message) {
        QMessageBox::warning(&view,
                             QString::fromUtf8(mainwindow::kTitle.data(),
                                               static_cast<int>(mainwindow::kTitle.size())),
                             QString::fromStdString(message));
      });
  // Attached before Initialise, so the record is in place before any button can start a task.
  view.dialog().SetServiceRecord(&serviceRecord);
  view.Initialise();

  StreamUi streamUi;
  int exitCode = kExitOk;
  if (!options->screenshotFile.empty() || !options->trendScreenshotFile.empty()) {
    view.SetUiOverride(&streamUi);
    // A zero-delay timer fires only once exec below has started the event loop, with the window
    // already shown.
    QTimer::singleShot(0, &view, [&] {
      view.button(MainButton::kConnect)->click();
      // Read straight after the click: a failed connect ends the run with exit code 1 and no
      // pictures.
      if (!view.dialog().connected()) {
        exitCode = kExitFailure;
        view.close();
        return;
      }
      view.button(MainButton::kOnOff)->click();
      if (!options->trendScreenshotFile.empty()) view.button(MainButton::kTrend)->click();
      // For example, --screenshot-after 60 waits 60000 + 300 = 60300 ms. Without it the wait is 2
      // * kPollTimerMs + 300 ms.
      const int runMs = options->screenshotAfterSeconds > 0
                            ? options->screenshotAfterSeconds * kMsPerSecond
                            : kScreenshotPolls * kPollTimerMs;
      // Captures options, view and exitCode by reference; they live on Run's stack, which stays in
      // exec until the view closes.
      QTimer::singleShot(runMs + kScreenshotSettleMs, &view, [&] {
        if (!SaveScreenshots(view, *options)) exitCode = kExitFailure;
        view.close();
      });
    });
  }

  view.show();
  view.raise();
  view.activateWindow();
  // Blocks until the view closes; the exit code may have been set by the timer callbacks in the
  // meantime.
  view.exec();
  return exitCode;
}

}  // namespace korvin
