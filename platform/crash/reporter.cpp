/*
 * Puts a crash, failure or assertion question to the user from a second process and brings the
 * answer back over a pipe. On the calling side prepareReporter must have stored the executable's
 * path before runReporter can start it; runReporter then blocks until the pipe ends and the child
 * is reaped. In the started process reporterMain picks a handler by mode, the handler builds the
 * text and asks through choose, and the resulting word goes to the pipe.
 */
#include "platform/crash/reporter.h"

#include <SDL.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace platform::crash {

namespace {

// Empty until prepareReporter succeeds; runReporter refuses to start anything while it is empty.
char gExe[PATH_MAX] = {};

// ---- the reporter process ----

struct Button {
  const char* label;
  // Typed on the terminal and sent as the answer. Must be lower case, since firstWord lowers what
  // the user typed before the comparison.
  const char* word;
};

constexpr char kErrorTitle[] = "Zendrik Studio debug library";
constexpr Button kCrashButtons[] = {{"Make dump", "dump"},
                                    {"Make full dump", "full"},
                                    {"Close application", "close"},
                                    {"Continue with debugger", "debugger"}};
constexpr Button kFailureButtons[] = {{"Make dump", "dump"}, {"Make full dump", "full"}, {"Close application", "close"}};
constexpr Button kAssertButtons[] = {{"Abort", "abort"}, {"Retry", "retry"}, {"Ignore", "ignore"}, {"ASSERT List", "list"}};
constexpr Button kListButtons[] = {{"Delete event...", "delete"}, {"Close", "close"}};
constexpr Button kRowButtons[] = {{"Delete", "delete"}, {"Keep", "keep"}, {"Done", "done"}};
constexpr Button kYesNo[] = {{"Yes", "yes"}, {"No", "no"}};
constexpr char kFullDumpWarning[] =
    "A full dump holds all of the game's memory, passwords and session keys included.\n"
    "Keep the file private and hand it only to someone you trust.\n\nMake a full dump?";
// Unknown answers on the terminal before the default is taken.
constexpr int kTerminalAttempts = 8;

bool haveDisplay() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  // These drivers show nothing on a screen, so the question goes to the terminal even when DISPLAY
  // is set.
  if (driver && (!strcasecmp(driver, "offscreen") || !strcasecmp(driver, "dummy"))) return false;
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

// The button's index; -1 when the box was closed without one, -2 when no box could be shown.
template <std::size_t N>
int showBox(const char* title, const std::string& text, const Button (&buttons)[N], int defaultIndex) {
  if (!haveDisplay()) return -2;
  SDL_MessageBoxButtonData data[N];
  for (std::size_t i = 0; i < N; ++i) {
    Uint32 flags = static_cast<int>(i) == defaultIndex ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
    // The button's id is its index, so the id SDL reports can index the buttons directly.
    data[i] = SDL_MessageBoxButtonData{flags, static_cast<int>(i), buttons[i].label};
  }
  SDL_MessageBoxData box{SDL_MESSAGEBOX_ERROR, nullptr, title, text.c_str(), static_cast<int>(N), data, nullptr};
  int pressed = -1;
  if (SDL_ShowMessageBox(&box, &pressed) != 0) return -2;
  return pressed;
}

void writeAll(int fd, const std::string& text) { writeFully(fd, text.data(), text.size()); }

// One line of standard input, read a byte at a time: the reporters started
// one after another share the input, so none may read ahead of its line.
std::optional<std::string> readLine() {
  std::string line;
  char c;
  for (;;) {
    ssize_t r = read(STDIN_FILENO, &c, 1);
    if (r < 0 && errno == EINTR) continue;
    // An error counts as end of input. A last line without a line end is still returned; only an
    // empty one gives nothing.
    if (r <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
    if (c == '\n') return line;
    line.push_back(c);
  }
}

// Blanks and a carriage return are skipped, so "  Retry 5\r" gives "retry".
std::string firstWord(const std::string& line) {
  std::size_t b = line.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  std::size_t e = line.find_first_of(" \t\r", b);
  std::string w = line.substr(b, e == std::string::npos ? std::string::npos : e - b);
  for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return w;
}

// What follows the first word, trimmed but otherwise as typed: "delete 1 3 \r" gives "1 3".
std::string restOf(const std::string& line) {
  std::size_t b = line.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  std::size_t e = line.find_first_of(" \t\r", b);
  if (e == std::string::npos) return {};
  std::size_t r = line.find_first_not_of(" \t\r", e);
  if (r == std::string::npos) return {};
  std::size_t end = line.find_last_not_of(" \t\r");
  return line.substr(r, end + 1 - r);
}

// The answer's line, its first word one of the buttons' words (lower case);
// the default (possibly none) at the end of input.
template <std::size_t N>
std::string askTerminal(const char* title, const std::string& text, const Button (&buttons)[N],
                        const char* defaultWord, const char* extra) {
  std::string prompt = std::string("\n") + title + "\n\n" + text + "\n\nChoices:";
  for (const Button& b : buttons) prompt += std::string(" ") + b.word + " (" + b.label + ")";
  if (extra) prompt += std::string("\n") + extra;
  if (defaultWord) prompt += std::string("\nEnd of input answers ") + defaultWord + ".";
  prompt += "\n> ";
  writeAll(STDERR_FILENO, prompt);
  // A blank line matches no button and uses up an attempt like any other unknown answer.
  for (int attempt = 0; attempt < kTerminalAttempts; ++attempt) {
    std::optional<std::string> line = readLine();
    if (!line) break;
    std::string word = firstWord(*line);
    for (const Button& b : buttons) {
      if (word != b.word) continue;
      std::string rest = restOf(*line);
      return rest.empty() ? word : word + " " + rest;
    }
    writeAll(STDERR_FILENO, "Unknown answer \"" + *line + "\".\n> ");
  }
  return defaultWord ? defaultWord : "";
}

// A box where a display can show one, else the terminal.
template <std::size_t N>
std::string choose(const char* title, const std::string& text, const Button (&buttons)[N], const char* defaultWord,
                   const char* terminalExtra = nullptr) {
  // Stays -1 without a default word: no button then answers to Return, and closing the box gives
  // an empty answer.
  int defaultIndex = -1;
  for (std::size_t i = 0; i < N; ++i)
    if (defaultWord && !std::strcmp(buttons[i].word, defaultWord)) defaultIndex = static_cast<int>(i);
  int pressed = showBox(title, text, buttons, defaultIndex);
  if (pressed >= 0) return buttons[pressed].word;
  // Closing the box is an answer in itself; the terminal is asked only when no box could be shown
  // (-2).
  if (pressed == -1) return defaultWord ? defaultWord : "";
  return askTerminal(title, text, buttons, defaultWord, terminalExtra);
}

// Closing the box or reaching the end of input counts as "no", so a full dump is not agreed to by
// silence.
bool confirmFullDump() { return choose(kErrorTitle, kFullDumpWarning, kYesNo, "no") == "yes"; }

std::string readReport(const char* path) {
  std::string text;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  // The failure becomes part of the text, so that the user still gets to choose.
  if (fd < 0) return "(the report file " + std::string(path) + " could not be read)";
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

template <std::size_t N>
std::string askUntilDecided(const std::string& text, const Button (&buttons)[N]) {
  for (;;) {
    std::string word = choose(kErrorTitle, text, buttons, "close");
    // Declining the warning brings the first question back. At the end of input this still
    // finishes: the warning takes "no", then the repeated question takes "close".
    if (word != "full" || confirmFullDump()) return word;
  }
}

std::string noted(std::string text, const char* note) {
  // An empty note is the same as none: runReporter passes a null argument on as an empty string.
  if (note && *note) text += std::string("\n\n") + note;
  return text;
}

std::string crashAnswer(char** args, int count) {
  if (count < 1) return "close";
  std::string text = " Application run-time error!\n\nError code and error information: Unhandled exception\n\n" +
                     readReport(args[0]);
  return askUntilDecided(noted(text, count > 1 ? args[1] : nullptr), kCrashButtons);
}

std::string failureAnswer(const char* kind, char** args, int count) {
  // Code "7" for a failed load reads "7 (Loading failed)", with the message, if any, on the next
  // line.
  std::string text = std::string(" Application run-time error!\n\nError code and error information: ") +
                     (count > 0 ? args[0] : "?") + " (" + kind + ")";
  if (count > 1 && *args[1]) text += std::string("\n") + args[1];
  return askUntilDecided(noted(text, count > 2 ? args[2] : nullptr), kFailureButtons);
}

std::string assertAnswer(char** args, int count) {
  // An empty answer is not written to the pipe, so runReporter returns false.
  if (count < 5) return "";
  std::string text = std::string(args[0]) + "\nLine: " + args[1] + "    Level: " + args[2] + "\n" + args[3] + "\n" +
                     args[4] + "\n\nRetry skips the next occurrences; Ignore skips this assertion for good.";
  std::string word = choose("ASSERT event", text, kAssertButtons, nullptr,
                            "\"retry N\" skips the next N occurrences; no answer counts as a box never shown.");
  // A box has no number field: its Retry skips none.
  if (word == "retry") return "retry 0";
  // A bare "retry" typed on the terminal has also become "retry 0" above, while "retry 3" passes
  // through unchanged.
  return word;
}

std::string listAnswer(char** rows, int count) {
  std::string text = "# evt\tLine\tFile";
  // Rows are numbered from 1, and the answer uses the same numbers.
  for (int i = 0; i < count; ++i) text += "\n" + std::to_string(i + 1) + ": " + rows[i];
  std::string word = choose("ASSERT List", text, kListButtons, "close",
                            "\"delete N M...\" deletes the rows numbered N, M...");
  // A terminal answer with numbers, such as "delete 2 5", differs from the bare word and is
  // returned here. A bare "delete" typed there goes through the rows as the box does.
  if (word != "delete") return word;  // the terminal's answer, or Close
  // The box steps through the rows, a question each.
  std::string answer = "delete";
  for (int i = 0; i < count; ++i) {
    std::string row = std::string("Delete this event?\n\n# evt\tLine\tFile\n") + rows[i];
    std::string choice = choose("ASSERT List", row, kRowButtons, "done");
    // Of three rows answered delete, keep, delete the result is "delete 1 3"; with none chosen it
    // stays "delete".
    if (choice == "delete") answer += " " + std::to_string(i + 1);
    // Done, or a closed box, stops the questions but keeps the rows already marked.
    if (choice != "delete" && choice != "keep") break;
  }
  return answer;
}

// ---- the launching side: nothing below allocates ----

void decimal(int value, char* text) {
  // Digits come out lowest first, so 305 is stored as 5, 0, 3 and copied back in reverse. The loop
  // runs at least once, which makes 0 print as "0".
  char digits[16];
  int n = 0;
  auto v = static_cast<unsigned>(value < 0 ? -value : value);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (value < 0) *text++ = '-';
  while (n > 0) *text++ = digits[--n];
  *text = '\0';
}

}  // namespace

int reporterMain(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], kReporterFlag) != 0) return -1;
  if (argc < 4) {
    writeAll(STDERR_FILENO, std::string("usage: ") + argv[0] + " " + kReporterFlag + " MODE FD ARGS...\n");
    return 2;
  }
  const std::string mode = argv[2];
  // The number runReporter wrote in decimal; the descriptor keeps it across the exec.
  int fd = std::atoi(argv[3]);
  char** args = argv + 4;
  int count = argc - 4;
  std::string answer;
  if (mode == "crash")
    answer = crashAnswer(args, count);
  else if (mode == "init")
    answer = failureAnswer("Initialization failed", args, count);
  else if (mode == "load")
    answer = failureAnswer("Loading failed", args, count);
  else if (mode == "assert")
    answer = assertAnswer(args, count);
  else if (mode == "assert-list")
    answer = listAnswer(args, count);
  else {
    writeAll(STDERR_FILENO, "Unknown reporter mode \"" + mode + "\".\n");
    return 2;
  }
  if (!answer.empty()) writeAll(fd, answer + "\n");
  return 0;
}

// A short write goes on from where it stopped; any error but an interruption drops the rest
// without telling the caller.
void writeFully(int fd, const char* text, std::size_t size) {
  while (size > 0) {
    ssize_t w = write(fd, text, size);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    text += w;
    size -= static_cast<std::size_t>(w);
  }
}

bool prepareReporter() {
  if (gExe[0]) return true;
  // readlink adds no terminator, hence the byte held back for it.
  ssize_t n = readlink("/proc/self/exe", gExe, sizeof gExe - 1);
  if (n <= 0) {
    gExe[0] = '\0';
    return false;
  }
  gExe[n] = '\0';
  return true;
}

bool reporterPrepared() { return gExe[0] != '\0'; }

bool runReporter(const char* mode, const char* const* args, int count, char* answer, std::size_t capacity) {
  if (capacity == 0) return false;
  answer[0] = '\0';
  if (!gExe[0] || count < 0 || count > kReporterMaxArgs) return false;
  int fds[2];
  // Both ends close on exec, so the reporter inherits only the end that the child opens up again
  // below.
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  char fdText[16];
  decimal(fds[1], fdText);
  // Four leading arguments, up to kReporterMaxArgs of the caller's and the closing null: 4 + 512 +
  // 1 = 517 entries.
  const char* argv[kReporterMaxArgs + 5] = {gExe, kReporterFlag, mode, fdText};
  // A null would end the argument list early and hide the arguments after it.
  for (int i = 0; i < count; ++i) argv[4 + i] = args[i] ? args[i] : "";
  argv[4 + count] = nullptr;
  // _Fork runs no pthread_atfork handlers, which might take locks that the interrupted thread
  // holds.
  pid_t pid = _Fork();
  if (pid == 0) {
    // The reporter starts clean: its answer's end of the pipe stays open, and
    // no signal the crashed thread had blocked stays blocked.
    fcntl(fds[1], F_SETFD, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(gExe, const_cast<char* const*>(argv), environ);
    // Reached only when the exec failed. The pipe then closes without an answer, and _exit skips
    // the exit handlers copied from the game.
    _exit(127);
  }
  // The parent's copy must go before the loop below, or its read would never see the end of the
  // pipe.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return false;
  }
  std::size_t used = 0;
  char discard[64];
  for (;;) {
    // One byte is kept for the terminator: a capacity of 256 stores 255 characters. Anything
    // longer is read and thrown away, so the reporter never blocks on a full pipe.
    bool room = used + 1 < capacity;
    ssize_t r = room ? read(fds[0], answer + used, capacity - 1 - used) : read(fds[0], discard, sizeof discard);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    if (room) used += static_cast<std::size_t>(r);
  }
  close(fds[0]);
  answer[used] = '\0';
  int status;
  // Reaps the child so that no zombie is left. Its exit status is not looked at; the answer's text
  // alone decides the result.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Cuts the answer at its first line end: "retry 3\n" becomes "retry 3".
  for (std::size_t i = 0; i < used; ++i)
    if (answer[i] == '\n' || answer[i] == '\r') answer[i] = '\0';
  return answer[0] != '\0';
}

}  // namespace platform::crash
