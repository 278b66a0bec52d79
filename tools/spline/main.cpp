// spline: the spline item's files from the command line.
//   spline convert IN OUT [--bytes]         reads IN and writes OUT
//   spline print IN [--bytes]               prints the curve's keys as text
//   spline render IN OUT.png [--size WxH]   paints the viewer's picture headless
//   spline show IN [--bytes]                the viewer in a window; Save writes IN back
// The format follows the extension: ".spl" text, ".bspl" tagged; any other
// extension is the byte format, and only with --bytes.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/vel/output.h"
#include "fs/drives/system.h"
#include "platform/ui/canvas.h"
#include "platform/ui/headless.h"
#include "platform/ui/ui.h"
#include "setup/spline/spline_files.h"
#include "setup/toolkit/spline_viewer_paint.h"
#include "setup/toolkit/spline_viewer_window.h"
#include "tools/host_file/host_file.h"

namespace {

namespace ui = platform::ui;

const char kUsage[] =
    "usage: spline convert IN OUT [--bytes]\n"
    "       spline print IN [--bytes]\n"
    "       spline render IN OUT.png [--size WxH]\n"
    "       spline show IN [--bytes]\n"
    "  .spl is the text format, .bspl the tagged one; --bytes reads and writes\n"
    "  any other extension as the byte format\n";

constexpr int kMaxSide = 4096;
// Ties the Save button made in show to the command that ShowSink answers.
constexpr int kSaveId = 1;

enum class Format { Text, Chunked, Bytes, Unknown };

// The words after the command. Once ok is false it stays false, and main then prints the usage
// instead of running.
struct Options {
  std::vector<std::string> files;
  bool bytes = false;
  int width = 400;
  int height = 300;
  bool ok = true;
};

vel::LogOutput messages("spline");

// Makes a path absolute and tidies it without touching the disk for links: in /home/u,
// "../a/./b.spl" becomes "/home/a/b.spl".
std::string hostPath(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::absolute(path, ignored).lexically_normal().string();
}

// The two known extensions win over --bytes, and their case matters: ".SPL" counts as any other
// extension.
Format formatOf(const std::string& path, bool bytes) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (ext == ".spl") return Format::Text;
  if (ext == ".bspl") return Format::Chunked;
  return bytes ? Format::Bytes : Format::Unknown;
}

// Takes "640x480" and nothing around it: "640x" has no height and "640x480p" has text left over,
// so both fail. Each side must lie between 1 and kMaxSide. The outputs may be changed even on
// failure.
bool parseSize(const char* text, int* width, int* height) {
  const char* end = text + std::strlen(text);
  auto w = std::from_chars(text, end, *width);
  if (w.ec != std::errc() || w.ptr == end || *w.ptr != 'x') return false;
  auto h = std::from_chars(w.ptr + 1, end, *height);
  return h.ec == std::errc() && h.ptr == end && *width >= 1 && *height >= 1 && *width <= kMaxSide &&
         *height <= kMaxSide;
}

// Starts at 2, past the program name and the command. A --size that is the last word has no value
// and falls through to the unknown-switch branch, which clears ok.
Options parse(int argc, char** argv) {
  Options o;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--bytes") == 0) o.bytes = true;
    else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) o.ok = parseSize(argv[++i], &o.width, &o.height) && o.ok;
    else if (argv[i][0] == '-' && argv[i][1] == '-') o.ok = false;
    else o.files.push_back(hostPath(argv[i]));
  }
  return o;
}

// The caller owns the curve returned and gives it to curve::destroy. Null means that the reason
// has already been printed.
curve::Curve* load(const std::string& path, bool bytes) {
  curve::Curve* c = nullptr;
  switch (formatOf(path, bytes)) {
    case Format::Text: c = wcc::LoadSplineText(path.c_str(), &messages); break;
    case Format::Chunked: c = wcc::LoadSplineChunked(path.c_str()); break;
    case Format::Bytes: c = wcc::LoadSplineBytes(path.c_str()); break;
    case Format::Unknown: messages.Print(vel::MSG_ERROR, "Unknown spline format: ", path.c_str()); return nullptr;
  }
  if (!c) messages.Print(vel::MSG_ERROR, "Can't load spline ", path.c_str());
  return c;
}

bool save(const curve::Curve* c, const std::string& path, bool bytes) {
  bool saved = false;
  switch (formatOf(path, bytes)) {
    case Format::Text: saved = wcc::SaveSplineText(c, path.c_str()); break;
    case Format::Chunked: saved = wcc::SaveSplineChunked(c, path.c_str()); break;
    case Format::Bytes: saved = wcc::SaveSplineBytes(c, path.c_str()); break;
    case Format::Unknown: messages.Print(vel::MSG_ERROR, "Unknown spline format: ", path.c_str()); return false;
  }
  if (!saved) messages.Print(vel::MSG_ERROR, "Can't save spline ", path.c_str());
  return saved;
}

// Six decimals whatever the locale: 1.5 gives "1.500000". The largest float needs 39 digits before
// the point, so 64 characters are enough.
std::string number(float v) {
  char text[64];
  auto r = std::to_chars(text, text + sizeof text, static_cast<double>(v), std::chars_format::fixed, 6);
  return std::string(text, r.ec == std::errc() ? r.ptr : text);
}

// A key is a 32-bit integer followed by floats, as many as the key size holds: a size of 12 gives
// two, at bytes 4 and 8. The values are copied out because they are read from raw bytes.
void print(const curve::Curve* c) {
  std::printf("kind 0x%03X before %d after %d keys %u\n", c->kind, c->pre, c->post, c->keyCount);
  for (std::uint32_t i = 0; i < c->keyCount; ++i) {
    const auto* bytes = static_cast<const std::uint8_t*>(curve::keyAt(c, i));
    std::int32_t flag;
    std::memcpy(&flag, bytes, sizeof flag);
    std::string line = std::to_string(i) + ": segment " + std::to_string(flag);
    for (std::uint32_t at = 4; at + 4 <= c->keySize; at += 4) {
      float v;
      std::memcpy(&v, bytes + at, sizeof v);
      line += " " + number(v);
    }
    std::printf("%s\n", line.c_str());
  }
}

// A window of the given client size holding one viewer showing the curve.
struct ViewerWindow {
  // The margin is extra height below the viewer, which show uses for its button. If the dialog
  // cannot be made, viewer stays 0, and the callers take that as failure.
  ViewerWindow(const curve::Curve* c, int width, int height, int bottomMargin) {
    ui::CreateSpec spec;
    spec.kind = ui::Kind::Dialog;
    spec.rect = ui::Rect{0, 0, width, height + bottomMargin};
    spec.text = "Spline";
    spec.flags = ui::kResizable;
    dialog = ui::create(spec);
    wcc::RECT r{0, 0, width, height};
    viewer = dialog ? wcc::CreateSplineViewer(wcc::WS_VISIBLE, dialog, 100, &r, 0) : 0;
    if (viewer) wcc::SplineViewerSetCurve(viewer, c, false);
  }
  ~ViewerWindow() {
    if (dialog) ui::destroy(dialog);
  }
  ui::Widget dialog = 0;
  ui::Widget viewer = 0;
};

int render(const curve::Curve* c, const Options& o) {
  if (!ui::headless::start()) return 1;
  ViewerWindow w(c, o.width, o.height, 0);
  wcc::SPLINE_VIEWER* v = wcc::SplineViewerModel(w.viewer);
  if (!v) return 1;
  // The window grows by what its scroll bars take, so the picture is the size asked for.
  ui::Rect client = ui::clientRect(w.viewer);
  // The part taken by scroll bars is added on top of the wanted size: for 400 with a client width
  // of 385, the widget becomes 2 * 400 - 385 = 415 wide. The model is then told of the new size,
  // and the client area is measured again for the canvas.
  ui::move(w.viewer, ui::Rect{0, 0, 2 * o.width - client.width(), 2 * o.height - client.height()}, false);
  v->Resized();
  v->SetCurve(c, false);
  client = ui::clientRect(w.viewer);
  ui::Canvas canvas(client.width(), client.height());
  wcc::SplineViewerPaintInto(*v, canvas);
  std::vector<std::uint8_t> png;
  tools::RunFiles run;
  run.addInput(o.files[0]);
  // The picture is encoded in memory first, and the commit comes last, so a failed encoding writes
  // no output.
  if (canvas.encodePng(&png) && run.add(o.files[1], png) && run.commit()) return 0;
  messages.Print(vel::MSG_ERROR, "Can't write ", run.error().empty() ? o.files[1].c_str() : run.error().c_str());
  return 1;
}

// Answers the two events the window needs, Close and the Save command, and leaves the others
// unhandled. Save goes to the file the curve came from, in the format its extension gives.
class ShowSink : public ui::Sink {
 public:
  ShowSink(ui::Widget viewer, const std::string& path, bool bytes) : viewer_(viewer), path_(path), bytes_(bytes) {}
  bool onEvent(ui::Widget self, ui::Event& e) override {
    if (e.type == ui::EventType::Close) {
      // Ends the runModal call in show; the dialog itself is destroyed later by ViewerWindow.
      ui::endModal(self, 0);
      return true;
    }
    if (e.type != ui::EventType::Command || e.id != kSaveId) return false;
    // The curve fetched here belongs to this handler and is destroyed after saving.
    curve::Curve* c = wcc::SplineViewerGetCurve(viewer_);
    bool saved = c && save(c, path_, bytes_);
    curve::destroy(c);
    ui::setText(self, saved ? "Spline (saved)" : "Spline (not saved)");
    return true;
  }

 private:
  ui::Widget viewer_;
  std::string path_;
  bool bytes_;
};

int show(const curve::Curve* c, const Options& o) {
  if (!ui::startGtk()) {
    messages.Print(vel::MSG_ERROR, "No display to show the viewer on");
    return 1;
  }
  constexpr int kButtonRow = 36;
  // The window opens at twice the default or given size, with the button row below the viewer.
  ViewerWindow w(c, o.width * 2, o.height * 2, kButtonRow);
  if (!w.viewer) return 1;
  ShowSink sink(w.viewer, o.files[0], o.bytes);
  ui::setSink(w.dialog, &sink);
  ui::CreateSpec button;
  button.kind = ui::Kind::Button;
  button.parent = w.dialog;
  button.rect = ui::Rect{8, o.height * 2 + 6, 88, o.height * 2 + 30};
  button.text = "Save";
  button.id = kSaveId;
  ui::create(button);
  ui::runModal(w.dialog);
  // The sink is a local that goes before the window does, so the dialog must let go of it first.
  ui::setSink(w.dialog, nullptr);
  return 0;
}

// Returns the exit code: 0 for success, 1 for a failure already reported or met on the way, 2 for
// a wrong number of files.
int run(const std::string& command, const Options& o) {
  std::size_t wanted = command == "convert" || command == "render" ? 2 : 1;
  if (o.files.size() != wanted) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // An output never takes the place of the file the run reads.
  std::error_code ignored;
  // Compares the files themselves, so another spelling or a link to the input is caught too. An
  // output that does not exist yet gives an error, which counts as different.
  if (command == "convert" && std::filesystem::equivalent(o.files[0], o.files[1], ignored)) {
    messages.Print(vel::MSG_ERROR, o.files[1].c_str(), " is the file read: not replaced");
    return 1;
  }
  curve::Curve* c = load(o.files[0], o.bytes);
  if (!c) return 1;
  int result = 0;
  if (command == "convert") result = save(c, o.files[1], o.bytes) ? 0 : 1;
  else if (command == "print") print(c);
  else if (command == "render") result = render(c, o);
  else result = show(c, o);
  curve::destroy(c);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  Options o = parse(argc, argv);
  bool known = command == "convert" || command == "print" || command == "render" || command == "show";
  if (!known || !o.ok) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Must come before run. Mounting the host's root fits the absolute paths that parse produces.
  if (!fs::System::Create(false)) {
    std::fputs("spline: no file system\n", stderr);
    return 1;
  }
  const char* roots[] = {"/"};
  fs::System::MountDrives(roots);
  // The result is kept so that the file system is taken down on success and failure alike.
  int result = run(command, o);
  fs::System::Destroy();
  return result;
}
