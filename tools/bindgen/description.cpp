/*
 * Turns the text of a unit description or of the root list into Unit and Root structures, stopping
 * at the first line it cannot accept. Both readers get their lines from splitLines and choose by
 * the first word; parseUnit hands lines to parseClassMember while a class is open and to parseFree
 * for names outside one. Errors go through fail, which puts the line's origin in front. Script
 * classes are only recorded by name here, so a class that exists nowhere still parses. The output
 * is filled while reading, so after a false result it may be half filled and should not be used.
 */
#include "tools/bindgen/description.h"

#include <cctype>
#include <sstream>

namespace tools::bindgen {

namespace {

struct Line {
  Origin origin;
  std::string text;  // without comment and surrounding blanks
};

// A string of blanks only gives an empty one, as b runs up to e. The casts are needed because
// isspace is undefined for negative char values.
std::string trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::vector<Line> splitLines(const std::string& file, const std::string& text) {
  std::vector<Line> lines;
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    ++number;
    // A '#' inside a quoted header name or a C++ expression is no comment.
    std::size_t hash = std::string::npos;
    bool quoted = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '"') quoted = !quoted;
      // A '#' starts a comment only at the start of the line or after a blank, so "a#b" stays
      // whole while "a #b" becomes "a".
      if (raw[i] == '#' && !quoted && (i == 0 || std::isspace(static_cast<unsigned char>(raw[i - 1])))) {
        hash = i;
        break;
      }
    }
    // Without a comment hash is npos, and substr then takes the whole line.
    std::string t = trim(raw.substr(0, hash));
    if (!t.empty()) lines.push_back({{file, number}, t});
  }
  return lines;
}

// Returns false in every case, so that a parser can report and leave in one statement.
bool fail(const Origin& at, const std::string& what, std::string* error) {
  *error = at.file + ":" + std::to_string(at.line) + ": " + what;
  return false;
}

// The first word and the rest.
std::pair<std::string, std::string> firstWord(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return {s.substr(0, i), trim(s.substr(i))};
}

bool isIdentifier(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// "a.b.c" of identifiers.
bool isDotted(const std::string& s) {
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    // On the last part dot is npos and the count wraps to a huge number, which substr cuts to the
    // end of the string. An empty part is no identifier, so "a..b", "a." and "" are refused; for
    // "a." start equals the size, which substr still allows.
    if (!isIdentifier(s.substr(start, dot - start))) return false;
    if (dot == std::string::npos) return true;
    start = dot + 1;
  }
}

// "a::b", or "::a::b" for a name another one of the generated code would hide.
bool isCppName(const std::string& s) {
  // Only names and "::" pass, so a pointer, a template or anything with a blank in it is refused.
  // Several parsers rely on this to reject extra words after a name.
  std::size_t start = s.rfind("::", 0) == 0 ? 2 : 0;
  while (true) {
    std::size_t sep = s.find("::", start);
    if (!isIdentifier(s.substr(start, sep - start))) return false;
    if (sep == std::string::npos) return true;
    start = sep + 2;
  }
}

// The shortest accepted text is three characters, which refuses the empty header "". The out
// string may be written even when the result is false, as the check for an inner quote comes last.
bool parseQuoted(const std::string& s, std::string* out) {
  if (s.size() < 3 || s.front() != '"' || s.back() != '"') return false;
  *out = s.substr(1, s.size() - 2);
  return out->find('"') == std::string::npos;
}

// A type word; any other name, dotted or one of the globals' classes, is a
// script class, checked once every unit is read.
bool parseType(const std::string& word, TypeRef* out) {
  static const std::pair<const char*, Type> kScalars[] = {
      {"float", Type::kFloat}, {"int32", Type::kInt32}, {"uint32", Type::kUint32}, {"int16", Type::kInt16},
      {"uint16", Type::kUint16}, {"int8", Type::kInt8},  {"uint8", Type::kUint8},   {"bool", Type::kBool},
      {"string", Type::kString}, {"pointer", Type::kPointer}};
  for (const auto& [name, type] : kScalars) {
    if (word == name) {
      out->type = type;
      return true;
    }
  }
  // A mistyped scalar such as "flot" also passes here, as an object of class "flot"; parsing alone
  // does not prove that a type exists.
  if (!isDotted(word)) return false;
  out->type = Type::kObject;
  out->className = word;
  return true;
}

// "new math.Vec" gives an object with created set, while "new float" and a bare "new" are refused.
// Without "new", one word is the whole type and a second word is an error.
bool parseResult(const std::string& text, const Origin& at, TypeRef* out, std::string* error) {
  auto [first, rest] = firstWord(text);
  if (first == "new") {
    if (!parseType(rest, out) || out->type != Type::kObject) return fail(at, "\"new\" needs a script class", error);
    out->created = true;
    return true;
  }
  if (!rest.empty() || !parseType(first, out)) return fail(at, "unknown type " + text, error);
  return true;
}

// "<name>(<args>) [-> <type>]"
bool parseSignature(const std::string& text, const Origin& at, Name* name, std::string* error) {
  // The first ')' ends the argument list. Callers pass only the text before the '=', so
  // parentheses in the C++ expression are never seen here.
  std::size_t open = text.find('('), close = text.find(')');
  if (open == std::string::npos || close == std::string::npos || close < open)
    return fail(at, "expected name(arguments)", error);
  name->name = trim(text.substr(0, open));
  if (!isIdentifier(name->name)) return fail(at, "bad name " + name->name, error);
  std::string args = trim(text.substr(open + 1, close - open - 1));
  std::size_t start = 0;
  // The condition only skips an empty list; otherwise the loop ends at the break after the last
  // argument. With "float x," the part after the comma is empty and fails as an unknown type, so a
  // trailing comma is an error.
  while (!args.empty()) {
    std::size_t comma = args.find(',', start);
    std::string one = trim(args.substr(start, comma - start));
    auto [typeWord, argName] = firstWord(one);
    Argument a;
    // The mark must touch the type: "Vec! v" is a required Vec named v, but "Vec !v" fails on the
    // argument name. It is removed before parseType, which would refuse it.
    bool required = !typeWord.empty() && typeWord.back() == '!';
    if (required) typeWord.pop_back();
    if (!parseType(typeWord, &a.type)) return fail(at, "unknown type " + typeWord, error);
    if (required && a.type.type != Type::kObject) return fail(at, "only an object argument can be required", error);
    a.type.required = required;
    if (a.type.type == Type::kPointer) return fail(at, "a pointer argument needs an adapter", error);
    if (!isIdentifier(argName)) return fail(at, "bad argument name " + argName, error);
    a.name = argName;
    name->arguments.push_back(a);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  std::string tail = trim(text.substr(close + 1));
  // Without an arrow the result keeps its default, kVoid.
  if (tail.empty()) return true;
  if (tail.rfind("->", 0) != 0) return fail(at, "expected -> after the arguments", error);
  return parseResult(trim(tail.substr(2)), at, &name->result, error);
}

// "= <expression>" or "= adapter <function>"
bool parseBody(const std::string& text, const Origin& at, Name* name, std::string* error) {
  std::string body = trim(text);
  if (body.empty()) return fail(at, "expected = and a C++ expression", error);
  // "adapter" counts only as a word of its own: "adapter setPos" names a function, while
  // "adapter(x)" has no blank after the word and stays an expression. Either adapter or expression
  // is filled, not both.
  auto [first, rest] = firstWord(body);
  if (first == "adapter") {
    if (!isCppName(rest)) return fail(at, "bad adapter name " + rest, error);
    name->adapter = rest;
    return true;
  }
  name->expression = body;
  return true;
}

// Splits "<head> = <body>" at the first '='.
bool splitAssignment(const std::string& text, const Origin& at, std::string* head, std::string* body,
                     std::string* error) {
  // Later equals signs stay in the body: "same(int32 a) -> bool = a == 1" splits into "same(int32
  // a) -> bool" and "a == 1". Either half may come out empty, and the callers check for that where
  // it matters.
  std::size_t eq = text.find('=');
  if (eq == std::string::npos) return fail(at, "expected = and a C++ expression", error);
  *head = trim(text.substr(0, eq));
  *body = trim(text.substr(eq + 1));
  return true;
}

// The name must come in fresh, because parseSignature appends to its arguments without clearing
// them.
bool parseCallable(NameKind kind, const std::string& rest, const Origin& at, Name* out, std::string* error) {
  std::string head, body;
  if (!splitAssignment(rest, at, &head, &body, error)) return false;
  out->kind = kind;
  out->origin = at;
  return parseSignature(head, at, out, error) && parseBody(body, at, out, error);
}

// The colon must be set off from the C++ type by a blank: "Vec m::Vec : Base" and "Vec m::Vec
// :Base" work, but "Vec m::Vec: Base" fails because the colon becomes part of the type. The base
// is kept as written, without the unit's namespace being added.
bool parseClassLine(const Line& line, const std::string& rest, Class* c, std::string* error) {
  auto [name, tail] = firstWord(rest);
  auto [cppType, baseText] = firstWord(tail);
  if (!isIdentifier(name)) return fail(line.origin, "bad class name " + name, error);
  if (!isCppName(cppType)) return fail(line.origin, "class " + name + " needs its C++ type", error);
  if (!baseText.empty()) {
    if (baseText[0] != ':' || !isDotted(trim(baseText.substr(1))))
      return fail(line.origin, "expected : and the base class", error);
    c->base = trim(baseText.substr(1));
  }
  c->name = name;
  c->cppType = cppType;
  c->origin = line.origin;
  return true;
}

// Lines that describe the class itself (construct, live, collected, bare, counted) set fields and
// return early. The others fill n, which is appended to the names in the order of the file.
bool parseClassMember(const Line& line, Class* c, std::string* error) {
  auto [word, rest] = firstWord(line.text);
  Name n;
  n.origin = line.origin;
  if (word == "construct") {
    if (c->constructs) return fail(line.origin, "construct given twice", error);
    std::string parameters, arguments = rest;
    // Without '=' the whole rest is the constructor arguments, so "construct (1, 2)" reads nothing
    // from the script. "construct (float x) = (x, 0)" gives parameters "(float x)" and arguments
    // "(x, 0)".
    if (rest.find('=') != std::string::npos && !splitAssignment(rest, line.origin, &parameters, &arguments, error))
      return false;
    auto [maker, expression] = firstWord(arguments);
    // For "(float x) = make build(x)" the maker becomes "build(x)". The arguments are then
    // cleared, as the parenthesis check below would refuse them. The parameters are mandatory in
    // this form, though "()" will do.
    if (maker == "make") {
      if (parameters.empty() || expression.empty())
        return fail(line.origin, "construct (arguments) = make <expression>", error);
      c->constructMaker = expression;
      arguments.clear();
    }
    if (!arguments.empty() && (arguments.front() != '(' || arguments.back() != ')'))
      return fail(line.origin, "construct takes (constructor arguments)", error);
    if (!parameters.empty()) {
      Name signature;
      // parseSignature wants a name before the parenthesis, so one is put there: "(float x)" is
      // read as "construct(float x)". Only the arguments are used afterwards, which is why a
      // result type is refused.
      if (!parseSignature("construct" + parameters, line.origin, &signature, error)) return false;
      if (signature.result.type != Type::kVoid) return fail(line.origin, "construct has no result", error);
      c->constructParameters = signature.arguments;
      c->constructOrigin = line.origin;
    }
    c->constructs = true;
    c->constructArguments = arguments;
    return true;
  }
  if (word == "live") {
    if (!c->live.empty()) return fail(line.origin, "live given twice", error);
    if (!isCppName(rest)) return fail(line.origin, "bad liveness check " + rest, error);
    c->live = rest;
    return true;
  }
  // The flags are only recorded here. Whether they go together is checked at the end of parseUnit,
  // since the lines of a class may come in any order.
  if (word == "collected" || word == "bare") {
    if (!rest.empty()) return fail(line.origin, "unexpected " + rest, error);
    (word == "bare" ? c->bare : c->collected) = true;
    return true;
  }
  if (word == "counted") {
    if (!rest.empty()) return fail(line.origin, "unexpected " + rest, error);
    c->counted = true;
    return true;
  }
  if (word == "method" || word == "static") {
    if (!parseCallable(word == "method" ? NameKind::kMethod : NameKind::kStatic, rest, line.origin, &n, error))
      return false;
  } else if (word == "property") {
    std::string head, body;
    if (!splitAssignment(rest, line.origin, &head, &body, error)) return false;
    auto [name, typeText] = firstWord(head);
    auto [bodyWord, adapters] = firstWord(body);
    // No type after the property name marks the adapter form, which returns from inside this
    // block; the typed form goes on below it.
    if (typeText.empty() && bodyWord == "adapter") {
      std::string names = adapters, arguments;
      // "getX setX (a, b)" splits at the parenthesis into the names "getX setX" and the arguments
      // "a, b". The 2 in the length stands for the two parentheses.
      if (std::size_t open = adapters.find('('); open != std::string::npos) {
        if (adapters.back() != ')') return fail(line.origin, "adapter arguments end with )", error);
        names = trim(adapters.substr(0, open));
        arguments = trim(adapters.substr(open + 1, adapters.size() - open - 2));
        if (arguments.empty()) return fail(line.origin, "empty adapter arguments", error);
        // The leading comma lets the text follow other call arguments directly; a property without
        // extra arguments keeps an empty string, so no stray comma appears.
        n.adapterArguments = ", " + arguments;
      }
      auto [getter, setter] = firstWord(names);
      if (!isIdentifier(name)) return fail(line.origin, "bad property name " + name, error);
      if (!isCppName(getter)) return fail(line.origin, "bad adapter name " + getter, error);
      // Everything after the getter is taken as the setter, so a third name leaves a blank in it
      // and fails here.
      if (!setter.empty() && !isCppName(setter)) return fail(line.origin, "bad adapter name " + setter, error);
      n.kind = NameKind::kProperty;
      n.name = name;
      n.adapter = getter;
      n.setter = setter;
      n.readonly = setter.empty();
      c->names.push_back(n);
      return true;
    }
    auto [typeWord, flag] = firstWord(typeText);
    n.kind = NameKind::kProperty;
    n.name = name;
    if (!isIdentifier(name)) return fail(line.origin, "bad property name " + name, error);
    if (!parseType(typeWord, &n.result)) return fail(line.origin, "unknown type " + typeWord, error);
    if (flag == "readonly") n.readonly = true;
    else if (!flag.empty()) return fail(line.origin, "unexpected " + flag, error);
    // A pointer's block is the program's; no script names another one.
    if (n.result.type == Type::kPointer && !n.readonly)
      return fail(line.origin, "a pointer property must be readonly", error);
    // A script's string dies with the script's value; no field may keep it.
    if (n.result.type == Type::kString && !n.readonly)
      return fail(line.origin, "a string property must be readonly", error);
    if (body.empty()) return fail(line.origin, "expected = and a C++ expression", error);
    n.expression = body;
  } else if (word == "constant") {
    std::string head, body;
    if (!splitAssignment(rest, line.origin, &head, &body, error)) return false;
    if (!isIdentifier(head) || body.empty()) return fail(line.origin, "expected constant <name> = <expression>", error);
    n.kind = NameKind::kConstant;
    n.name = head;
    // A constant has no type word in the description; its result is a float whatever the
    // expression is.
    n.result.type = Type::kFloat;
    n.expression = body;
  } else {
    return fail(line.origin, "unexpected " + word + " in a class", error);
  }
  c->names.push_back(n);
  return true;
}

bool parseFree(const std::string& word, const std::string& rest, const Origin& at, Unit* unit, std::string* error) {
  Name n;
  n.origin = at;
  if (word == "function") {
    if (!parseCallable(NameKind::kFunction, rest, at, &n, error)) return false;
  } else if (word == "constant") {
    std::string head, body;
    if (!splitAssignment(rest, at, &head, &body, error)) return false;
    if (!isIdentifier(head) || body.empty()) return fail(at, "expected constant <name> = <expression>", error);
    n.kind = NameKind::kConstant;
    n.name = head;
    n.result.type = Type::kFloat;
    n.expression = body;
  } else {
    // parseUnit lets only three words through to this function, so what remains here is "global".
    std::string head, body;
    if (!splitAssignment(rest, at, &head, &body, error)) return false;
    auto [name, typeWord] = firstWord(head);
    n.kind = NameKind::kGlobal;
    n.name = name;
    if (!isIdentifier(name)) return fail(at, "bad global name " + name, error);
    if (!parseType(typeWord, &n.result) || n.result.type != Type::kObject)
      return fail(at, "unknown type " + typeWord + " (a global is an object of a script class)", error);
    // Unlike a constant, a global accepts a plain name only: "game::player" passes,
    // "game::player()" does not.
    if (!isCppName(body)) return fail(at, "a global names a C++ pointer variable", error);
    n.expression = body;
  }
  unit->free.push_back(n);
  return true;
}

// With namespaces "a" and "b", "C" becomes "a.b.C"; without any it stays "C".
std::string qualify(const Unit& unit, const std::string& name) {
  std::string q;
  for (const std::string& s : unit.namespaces) q += s + ".";
  return q + name;
}

}  // namespace

std::uint32_t nameHash(const std::string& name) {
  std::uint32_t h = 0;
  for (char c : name) {
    if (c == 0) break;
    // The cast through int8_t gives the same hash whether the platform's char is signed or not.
    // "ab" gives 97 * 31 + 98 = 3105, and a single byte 0xFF counts as -1 and gives 4294967295.
    // Unsigned arithmetic makes the wrap well defined.
    h = h * 31u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(c)));
  }
  return h;
}

bool parseUnit(const std::string& file, const std::string& text, Unit* unit, std::string* error) {
  unit->file = file;
  unit->origin = {file, 1};
  // Points into unit->classes, which may move its elements when it grows. That is sound because no
  // class is added while one is open: a "class" line inside a class goes to parseClassMember,
  // which refuses it.
  Class* open = nullptr;
  bool spaceSeen = false;
  for (const Line& line : splitLines(file, text)) {
    auto [word, rest] = firstWord(line.text);
    if (open) {
      if (word == "end") {
        if (!rest.empty()) return fail(line.origin, "unexpected " + rest, error);
        open = nullptr;
      } else if (!parseClassMember(line, open, error)) {
        return false;
      }
      continue;
    }
    if (word == "register") {
      if (!unit->registerFunction.empty()) return fail(line.origin, "register given twice", error);
      if (!isCppName(rest)) return fail(line.origin, "bad registration function " + rest, error);
      unit->registerFunction = rest;
    } else if (word == "include" || word == "adapters") {
      std::string header;
      if (!parseQuoted(rest, &header)) return fail(line.origin, word + " takes a quoted header", error);
      if (word == "include") unit->includes.push_back(header);
      else unit->adapterHeader = header;
    } else if (word == "namespace") {
      // Classes get their qualified name as soon as their line is read, so a namespace given later
      // would leave earlier ones without it.
      if (spaceSeen || !unit->classes.empty() || !unit->free.empty())
        return fail(line.origin, "namespace comes once, before the names", error);
      if (!isDotted(rest)) return fail(line.origin, "bad namespace " + rest, error);
      spaceSeen = true;
      // "a.b" is stored as "a" and "b". isDotted has already ruled out empty parts.
      for (std::size_t start = 0;;) {
        std::size_t dot = rest.find('.', start);
        unit->namespaces.push_back(rest.substr(start, dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
      }
    } else if (word == "class") {
      Class c;
      if (!parseClassLine(line, rest, &c, error)) return false;
      c.qualified = qualify(*unit, c.name);
      unit->classes.push_back(c);
      open = &unit->classes.back();
    } else if (word == "function" || word == "constant" || word == "global") {
      if (!parseFree(word, rest, line.origin, unit, error)) return false;
    } else {
      return fail(line.origin, "unexpected " + word, error);
    }
  }
  if (open) return fail(open->origin, "class " + open->name + " has no end", error);
  // These checks wait for the end of the file because "collected" may stand before or after
  // "construct" in its class.
  for (const Class& c : unit->classes) {
    if (c.collected && c.constructs)
      return fail(c.origin, "class " + c.name + " is collected and constructed: one owner only", error);
    if (c.counted && (c.collected || c.constructs))
      return fail(c.origin, "class " + c.name + " is counted and " + (c.collected ? "collected" : "constructed") +
                                ": one owner only",
                  error);
    // No table holds what a bare class would answer or construct.
    if (c.bare && (c.collected || c.constructs || c.counted || !c.names.empty()))
      return fail(c.origin, "class " + c.name + " is bare: it answers, constructs and collects nothing", error);
  }
  if (unit->registerFunction.empty()) return fail(unit->origin, "the unit names no registration function", error);
  return true;
}

// Outside a block a line is a statement; inside one it is data for the last element of the
// matching list, until "end".
bool parseRoot(const std::string& file, const std::string& text, Root* root, std::string* error) {
  root->file = file;
  enum class Block { kNone, kSequence, kChunks, kChains } block = Block::kNone;
  for (const Line& line : splitLines(file, text)) {
    auto [word, rest] = firstWord(line.text);
    if (block != Block::kNone && word == "end") {
      block = Block::kNone;
      continue;
    }
    // The continue statements go on with the next line of the file. Only kNone breaks out of the
    // switch to the statement parsing below.
    switch (block) {
      case Block::kSequence:
        // The whole line must be one name, so a forgotten "end" shows up at the next block's
        // opening line, whose blank is refused here.
        if (!isCppName(line.text)) return fail(line.origin, "a step names a C++ function", error);
        root->sequences.back().steps.push_back(line.text);
        continue;
      case Block::kChunks:
        // The name is later joined to the chunks folder, and this keeps it from leading into
        // another one. The test is broad: "a..b" is refused as well.
        if (line.text.find('/') != std::string::npos || line.text.find("..") != std::string::npos)
          return fail(line.origin, "a chunk is a file name in the chunks folder", error);
        // files and origins grow together, so the same index gives a chunk and its line.
        root->chunks.back().files.push_back(line.text);
        root->chunks.back().origins.push_back(line.origin);
        continue;
      case Block::kChains: {
        Chain chain;
        chain.origin = line.origin;
        std::istringstream words(line.text);
        std::string w;
        words >> chain.space;
        if (chain.space != "_G" && !isDotted(chain.space)) return fail(line.origin, "bad namespace " + chain.space, error);
        // Tells which list the next names go to, and is null until the first keyword. "math index
        // getA getB newindex setA" gives getters getA and getB and setter setA; "math getA" fails
        // as no keyword came first.
        std::vector<std::string>* into = nullptr;
        while (words >> w) {
          if (w == "index") into = &chain.getters;
          else if (w == "newindex") into = &chain.setters;
          else if (!into) return fail(line.origin, "expected index or newindex before " + w, error);
          else if (w[0] == '@' ? !isIdentifier(w.substr(1)) : !isCppName(w)) return fail(line.origin, "bad getter " + w, error);
          else into->push_back(w);
        }
        // Catches a line with a namespace only, or with keywords that no name follows.
        if (chain.getters.empty() && chain.setters.empty()) return fail(line.origin, "a chain names getters or setters", error);
        root->chains.back().chains.push_back(chain);
        continue;
      }
      case Block::kNone:
        break;
    }
    if (word == "include") {
      std::string header;
      if (!parseQuoted(rest, &header)) return fail(line.origin, "include takes a quoted header", error);
      root->includes.push_back(header);
    } else if (word == "sequence" || word == "chunks" || word == "chains") {
      if (!isCppName(rest)) return fail(line.origin, "bad function name " + rest, error);
      // The element is added before the block opens, because the lines of the block write to
      // back().
      if (word == "sequence") root->sequences.push_back({rest, {}}), block = Block::kSequence;
      else if (word == "chunks") root->chunks.push_back({rest, {}, {}}), block = Block::kChunks;
      else root->chains.push_back({rest, {}}), block = Block::kChains;
    } else {
      return fail(line.origin, "unexpected " + word, error);
    }
  }
  if (block != Block::kNone) return fail({file, 0}, "a block has no end", error);
  return true;
}

}  // namespace tools::bindgen
