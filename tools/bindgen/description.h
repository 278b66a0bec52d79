#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The binding descriptions bindgen reads: one unit a file (a registration
// function, its namespace, classes and free names) and one root list (the
// registration sequences, the embedded chunks and the namespace chains).
//
// A unit, one statement a line, '#' starting a comment:
//   register <C++ function>            the unit's registration function
//   include "<header>"                 a header the generated code needs
//   adapters "<header>"                where the unit's hand-written adapters are declared
//   namespace <a.b>                    the unit's namespace (omitted: the globals table)
//   class <Name> <C++ type> [: <script class>] ... end
//     construct [(<constructor arguments>)]   new_local, new, delete and __gc
//     construct (<args>) = (<constructor arguments>)   the same, reading args from new_local and new
//                                       (the constructor arguments of either form may name L, with the
//                                       new handle on top)
//     construct (<args>) = make <expression>   the expression makes the object (or null for nil) in
//                                       the system default pool, 16-aligned, as "delete" frees it
//     method <name>(<args>) [-> <type>] = <expression> | adapter <function>
//     static <name>(<args>) [-> <type>] = <expression> | adapter <function>
//     property <name> <type> [readonly] = <expression of self>
//     property <name> = adapter <getter> [<setter>] [(<arguments>)]   hand-written; without a setter
//                                       it is read-only; the arguments follow L and the object
//     constant <name> = <expression>     answered by the class table and its handles
//     live <C++ function>                ([lua_State*,] object pointer) -> true while the object exists;
//                                       a handle whose object it refuses is a script error, and
//                                       "delete" and "__gc" leave its object alone
//     collected                          handles the program pushes local: "__gc" destroys the
//                                       object; no new, new_local or delete
//     bare                               the class is never registered: its handles have no
//                                       metatable, yet arguments of the class still take only them
//     counted                            each handle holds a reference (addRef when pushed, release
//                                       at "__gc"), so the object outlives its other owners while a
//                                       script holds it; no new, new_local or delete
//   A class that answers no name has no "__index": its handles cannot be indexed.
//   function <name>(<args>) [-> <type>] = <expression> | adapter <function>
//   constant <name> = <expression>
//   global <name> <script class> = <C++ pointer variable>
// Arguments are "<type> <name>" separated by commas; types are float, int32,
// uint32, int16, uint16, int8, uint8, bool, string and script classes; an
// argument of a script class followed by "!" must not be nil (nil is a script
// error); a result "new <script class>" is an object the script may delete; a result
// "pointer" is a light user data (no argument is one: raw memory from a
// script is an adapter's to check).
//
// The root list:
//   include "<header>"
//   sequence <C++ function> ... end    calls each listed function in order
//   chunks <C++ function> ... end      runs each listed chunk file in order
//   chains <C++ function> ... end      lines "<namespace> index <getters> [newindex <setters>]";
//                                      a getter or setter is a C++ function or @<unit>
namespace tools::bindgen {

enum class Type { kVoid, kFloat, kInt32, kUint32, kInt16, kUint16, kInt8, kUint8, kBool, kString, kPointer, kObject };

struct TypeRef {
  Type type = Type::kVoid;
  std::string className;  // the script class of an object
  bool created = false;   // "new <class>": the script may delete it
  bool required = false;  // "<class>!": nil is refused
};

struct Argument {
  TypeRef type;
  std::string name;
};

// Where a line came from, for errors.
struct Origin {
  std::string file;
  int line = 0;
};

enum class NameKind { kMethod, kStatic, kFunction, kProperty, kConstant, kGlobal, kConstruct };

struct Name {
  NameKind kind = NameKind::kMethod;
  std::string name;
  std::vector<Argument> arguments;
  TypeRef result;
  std::string expression;
  std::string adapter;  // a hand-written function instead of the expression
  std::string setter;   // a property's hand-written assignment
  std::string adapterArguments;  // ", a, b" after L and the object, or empty
  bool readonly = false;
  Origin origin;
};

struct Class {
  std::string name;         // within the unit's namespace
  std::string qualified;    // "math.Vector3"
  std::string cppType;
  std::string base;         // qualified script class or empty
  bool constructs = false;
  bool collected = false;
  bool bare = false;        // never registered
  bool counted = false;
  std::string live;         // the liveness check, or empty
  std::string constructArguments;
  std::string constructMaker;  // "make <expression>", or empty
  std::vector<Argument> constructParameters;  // read from the script by new_local and new
  Origin constructOrigin;
  std::vector<Name> names;  // methods, statics, properties and constants in order
  Origin origin;
  std::uint32_t id = 0;     // set when every unit is known
};

struct Unit {
  std::string stem;            // file name without ".bind"
  std::string file;
  std::string registerFunction;
  std::vector<std::string> namespaces;  // "math" -> {"math"}; empty for the globals
  std::vector<std::string> includes;
  std::string adapterHeader;
  std::vector<Class> classes;
  std::vector<Name> free;      // functions, constants and globals in order
  Origin origin;
};

struct Chain {
  std::string space;  // dotted, or "_G"
  std::vector<std::string> getters;
  std::vector<std::string> setters;
  Origin origin;
};

struct Root {
  std::string file;
  std::vector<std::string> includes;
  struct Sequence {
    std::string function;
    std::vector<std::string> steps;
  };
  std::vector<Sequence> sequences;
  struct Chunks {
    std::string function;
    std::vector<std::string> files;
    std::vector<Origin> origins;
  };
  std::vector<Chunks> chunks;
  struct Chains {
    std::string function;
    std::vector<Chain> chains;
  };
  std::vector<Chains> chains;
};

// Each reader gives false with "file:line: what" in *error.
bool parseUnit(const std::string& file, const std::string& text, Unit* unit, std::string* error);
bool parseRoot(const std::string& file, const std::string& text, Root* root, std::string* error);

// The member-name hash of the generated dispatchers: h = h * 31 + c over the
// bytes as signed 8-bit values, modulo 2^32, up to the first zero byte.
std::uint32_t nameHash(const std::string& name);

}  // namespace tools::bindgen
