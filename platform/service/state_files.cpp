/*
 * Converts the line-based state files to vectors and, for achievements and leaderboards, back to
 * text. Each parser hands forEachLine a handler for one line; the first refused line ends the walk
 * and its number goes into the reason. The parser then empties its output, so a file is taken
 * whole or not at all. The format functions must keep writing what the parsers accept.
 */
#include "platform/service/state_files.h"

#include <algorithm>
#include <charconv>

namespace service::detail {

namespace {

// Splits off the text up to the next space; false when there is none.
bool takeField(std::string_view* rest, std::string_view* field) {
  // "7 Ann Lee" gives the field "7" and leaves "Ann Lee", so only the last part of a line can hold
  // spaces. Without a space, both views stay as they were.
  std::string_view::size_type space = rest->find(' ');
  if (space == std::string_view::npos) return false;
  *field = rest->substr(0, space);
  rest->remove_prefix(space + 1);
  return true;
}

// The whole field as a decimal number, nothing before or after it.
template <typename T>
bool parseNumber(std::string_view field, T* value) {
  if (field.empty() || field.front() == '+') return false;
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), *value);
  // "12x" fails because the end is not reached, and a number too large for T is an error, not a
  // wrapped value.
  return error == std::errc() && end == field.data() + field.size();
}

// Walks the lines; false at the first line the handler refuses or at a cut last line.
template <typename Handler>
bool forEachLine(std::string_view text, std::string* reason, Handler handler) {
  int number = 0;
  while (!text.empty()) {
    ++number;
    std::string_view::size_type end = text.find('\n');
    // The format functions end each line with a newline, so a last line without one is incomplete.
    if (end == std::string_view::npos) {
      *reason = "line " + std::to_string(number) + " is cut short";
      return false;
    }
    // Null means the line was accepted; anything else is the reason it was not. Empty lines are
    // passed on too, and the handlers here refuse them.
    const char* why = handler(text.substr(0, end));
    if (why) {
      *reason = "line " + std::to_string(number) + ": " + why;
      return false;
    }
    text.remove_prefix(end + 1);
  }
  return true;
}

// Takes what follows "board ": "2 1 Best Times" is sort 2, display 1 and the name "Best Times".
const char* parseBoardLine(std::string_view rest, std::vector<BoardState>* boards) {
  std::string_view sortField, displayField;
  int sort = 0, display = 0;
  if (!takeField(&rest, &sortField) || !takeField(&rest, &displayField)) return "a board needs a sort, a display and a name";
  // The bounds here and below match the enumerators, so the casts further down give named values.
  if (!parseNumber(sortField, &sort) || sort < 1 || sort > 2) return "bad sort method";
  if (!parseNumber(displayField, &display) || display < 1 || display > 3) return "bad display type";
  if (!isValidName(rest)) return "bad board name";
  for (const BoardState& board : *boards)
    if (board.name == rest) return "a board named twice";
  BoardState board;
  board.name = std::string(rest);
  board.sort = static_cast<SortMethod>(sort);
  board.display = static_cast<DisplayType>(display);
  boards->push_back(std::move(board));
  return nullptr;
}

// A score line names no board and belongs to the last one read, so the order of lines matters.
const char* parseScoreLine(std::string_view rest, std::vector<BoardState>* boards) {
  if (boards->empty()) return "a score before any board";
  std::string_view userField;
  BoardScore entry;
  if (!takeField(&rest, &userField)) return "a score needs a user and a score";
  if (!parseNumber(userField, &entry.user) || entry.user == 0) return "bad user id";
  // The whole remainder must be the number, so a trailing space is refused.
  if (!parseNumber(rest, &entry.score)) return "bad score";
  std::vector<BoardScore>& scores = boards->back().scores;
  for (const BoardScore& other : scores)
    if (other.user == entry.user) return "a user scored twice on one board";
  scores.push_back(entry);
  return nullptr;
}

}  // namespace

// Counts bytes, not letters, and lets bytes from 0x80 up pass, so UTF-8 names work. Keeping
// control characters out also keeps out the newline, which would split a name over two lines of a
// state file.
bool isValidName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up would be negative and fall below 0x20 without this
    // cast.
    unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

bool parseAchievements(std::string_view text, std::vector<AchievementState>* out, std::string* reason) {
  out->clear();
  bool ok = forEachLine(text, reason, [out](std::string_view line) -> const char* {
    // The size is tested first so that line[1] exists. "1 " passes here and is then refused for
    // its empty name.
    if (line.size() < 2 || (line[0] != '0' && line[0] != '1') || line[1] != ' ') return "expected \"0 \" or \"1 \"";
    std::string_view name = line.substr(2);
    if (!isValidName(name)) return "bad achievement name";
    for (const AchievementState& other : *out)
      if (other.name == name) return "an achievement named twice";
    out->push_back({std::string(name), line[0] == '1'});
    return nullptr;
  });
  if (!ok) out->clear();
  return ok;
}

bool parseLeaderboards(std::string_view text, std::vector<BoardState>* out, std::string* reason) {
  out->clear();
  bool ok = forEachLine(text, reason, [out](std::string_view line) -> const char* {
    std::string_view rest = line, keyword;
    if (!takeField(&rest, &keyword)) return "no keyword";
    if (keyword == "board") return parseBoardLine(rest, out);
    if (keyword == "score") return parseScoreLine(rest, out);
    return "unknown keyword";
  });
  if (!ok) out->clear();
  return ok;
}

// "12 Ann Lee" names user 12 "Ann Lee"; id 0 is refused because it stands for nobody.
bool parsePersonas(std::string_view text, std::vector<PersonaState>* out, std::string* reason) {
  out->clear();
  bool ok = forEachLine(text, reason, [out](std::string_view line) -> const char* {
    std::string_view rest = line, userField;
    PersonaState persona;
    if (!takeField(&rest, &userField)) return "a persona needs a user and a name";
    if (!parseNumber(userField, &persona.user) || persona.user == 0) return "bad user id";
    if (!isValidName(rest)) return "bad persona name";
    for (const PersonaState& other : *out)
      if (other.user == persona.user) return "a user named twice";
    persona.name = std::string(rest);
    out->push_back(std::move(persona));
    return nullptr;
  });
  if (!ok) out->clear();
  return ok;
}

std::string formatAchievements(const std::vector<AchievementState>& achievements) {
  std::string text;
  for (const AchievementState& a : achievements) text += (a.achieved ? "1 " : "0 ") + a.name + "\n";
  return text;
}

// Scores follow directly under their board, as parseScoreLine needs: "board 2 1 Best", then "score
// 7 50".
std::string formatLeaderboards(const std::vector<BoardState>& boards) {
  std::string text;
  for (const BoardState& board : boards) {
    text += "board " + std::to_string(static_cast<int>(board.sort)) + " " +
            std::to_string(static_cast<int>(board.display)) + " " + board.name + "\n";
    for (const BoardScore& s : board.scores)
      text += "score " + std::to_string(s.user) + " " + std::to_string(s.score) + "\n";
  }
  return text;
}

}  // namespace service::detail
