// The arithmetic expressions of #if and of the setup readers' values.
//
// Grammar: a chain of primaries joined by * / (precedence 4) and + - (2);
// operators of equal precedence group from the right, so 8-2-1 is 7 and
// 8/2/2 is 8. A chain is read flat into terms_ and folded from its right end,
// so only parentheses and unary minus nest, and they at most kMaxDepth deep.
// Integer arithmetic wraps in 32 bits; division by zero fails the expression.
#include <cmath>
#include <cstdint>

#include "fs/text/c_locale.h"
#include "fs/text/file_text_reader.h"

namespace fs {

namespace {

constexpr int kMaxDepth = 256;

std::int32_t wrap(std::uint32_t value) { return static_cast<std::int32_t>(value); }

std::int32_t truncate(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

bool isOperator(char c) { return c == '*' || c == '/' || c == '+' || c == '-'; }

}  // namespace

bool FILE_TEXT_READER::ReadExpression(std::int32_t* out) {
  Term value{};
  bool ok = readExpression(false, &value);
  if (out) *out = value.i;
  return ok;
}

bool FILE_TEXT_READER::ReadExpression(float* out) {
  Term value{};
  bool ok = readExpression(true, &value);
  if (out) *out = value.f;
  return ok;
}

bool FILE_TEXT_READER::readExpression(bool floatMode, Term* out) {
  std::size_t base = terms_.size();
  bool ok = chain(0, floatMode, out) == kParsed;
  terms_.resize(base);
  return ok;
}

FILE_TEXT_READER::ParseStatus FILE_TEXT_READER::chain(int depth, bool floatMode, Term* out) {
  std::size_t base = terms_.size();
  ParseStatus status = kParsed;
  for (;;) {
    Term term{};
    ParseStatus primaryStatus = primary(depth, floatMode, &term);
    if (primaryStatus == kStopped) {
      terms_.resize(base);
      *out = Term{};
      return kStopped;
    }
    if (primaryStatus != kParsed) status = kFailed;
    char next = PeekChar();
    term.op = isOperator(next) ? next : 0;
    terms_.push_back(term);
    if (!term.op) break;
    ++cursor_;
  }
  if (!evaluate(base, floatMode, out)) status = kFailed;
  terms_.resize(base);
  return status;
}

FILE_TEXT_READER::ParseStatus FILE_TEXT_READER::primary(int depth, bool floatMode, Term* out) {
  char c = PeekChar();
  if ((c == '(' || c == '-') && depth >= kMaxDepth) {
    Print(vel::MSG_ERROR, "E0042: Syntax error");
    return kStopped;
  }
  if (c == '(') {
    ++cursor_;
    ParseStatus status = chain(depth + 1, floatMode, out);
    if (status == kStopped) return kStopped;
    if (PeekChar() != ')') {
      Print(vel::MSG_ERROR, "E0041: Syntax error: ')' expected");
      return kStopped;
    }
    ++cursor_;
    return status;
  }
  if (c == '-') {
    ++cursor_;
    if (readNegativeInteger(out)) return kParsed;
    ParseStatus status = primary(depth + 1, floatMode, out);
    out->i = wrap(0u - static_cast<std::uint32_t>(out->i));
    out->f = -out->f;
    return status;
  }
  if (c == '\'') {
    ++cursor_;
    return readCharConstant(out) ? kParsed : kStopped;
  }
  if (text::isDigit(c) || c == '.') {
    readNumberPrimary(out);
    return kParsed;
  }
  // The operand counts as 0 and the reading goes on.
  Print(vel::MSG_ERROR, "E0042: Syntax error");
  *out = Term{};
  return kFailed;
}

bool FILE_TEXT_READER::readCharConstant(Term* out) {
  std::uint32_t value = 0;
  for (int count = 0;; ++count) {
    char c = ReadChar();
    if (c == '\'') break;
    if (c == 0 || count == 4) {
      Print(vel::MSG_ERROR, "E0042: Syntax error: ''' expected");
      *out = Term{};
      return false;
    }
    value = value * 256u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
  }
  out->i = wrap(value);
  out->f = static_cast<float>(value);
  return true;
}

// A minus right before a decimal integer reads with it, as strtol would, so the
// least integer reads back as itself instead of saturating before the negation.
bool FILE_TEXT_READER::readNegativeInteger(Term* out) {
  if (!text::isDigit(*cursor_) || *cursor_ == '0') return false;
  const char* end = cursor_;
  std::int32_t value = text::toInt32(cursor_ - 1, &end, 10);
  if (*end == '.') return false;
  cursor_ += end - cursor_;
  out->i = value;
  out->f = static_cast<float>(value);
  return true;
}

void FILE_TEXT_READER::readNumberPrimary(Term* out) {
  const char* end = cursor_;
  if (*cursor_ == '.') {
    double value = ReadFloat();
    out->i = truncate(value);
    out->f = static_cast<float>(value);
    return;
  }
  if (*cursor_ == '0') {
    ++cursor_;
    bool hex = *cursor_ == 'x' || *cursor_ == 'X';
    if (hex) ++cursor_;
    // Only digits of the base follow: no blank or sign is taken after the prefix.
    bool digit = hex ? text::isXDigit(*cursor_) : (*cursor_ >= '0' && *cursor_ <= '7');
    std::uint32_t value = digit ? text::toUInt32(cursor_, &end, hex ? 16 : 8) : 0;
    if (digit) cursor_ += end - cursor_;
    out->i = wrap(value);
    out->f = static_cast<float>(value);
    return;
  }
  std::int32_t whole = text::toInt32(cursor_, &end, 10);
  cursor_ += end - cursor_;
  if (*cursor_ == '.') {
    double value = whole + ReadFloat();
    out->i = truncate(value);
    out->f = static_cast<float>(value);
    return;
  }
  out->i = whole;
  out->f = static_cast<float>(static_cast<std::uint32_t>(whole));
}

namespace {

// One operator on both readings of the operands. Integer division by zero
// reports through divisionByZero and gives 0.
void apply(std::int32_t* i, float* f, char op, std::int32_t ri, float rf, bool* divisionByZero) {
  std::uint32_t a = static_cast<std::uint32_t>(*i), b = static_cast<std::uint32_t>(ri);
  switch (op) {
    case '+': *i = wrap(a + b); *f += rf; return;
    case '-': *i = wrap(a - b); *f -= rf; return;
    case '*': *i = wrap(a * b); *f *= rf; return;
    default: break;
  }
  if (ri == 0) {
    *divisionByZero = true;
    *i = 0;
  } else if (!(*i == INT32_MIN && ri == -1)) {
    *i /= ri;
  }
  *f /= rf;
}

}  // namespace

// Folds terms_[base..] from the right: each * / joins the term on its right,
// each + - the whole rest of the chain.
bool FILE_TEXT_READER::evaluate(std::size_t base, bool floatMode, Term* out) {
  std::size_t last = terms_.size() - 1;
  Term term = terms_[last];
  Term rest{};
  char restOp = 0;
  bool divisionByZero = false;
  for (std::size_t k = last; k-- > base;) {
    const Term& left = terms_[k];
    if (left.op == '*' || left.op == '/') {
      Term value = left;
      apply(&value.i, &value.f, left.op, term.i, term.f, &divisionByZero);
      term = value;
      continue;
    }
    if (restOp) apply(&term.i, &term.f, restOp, rest.i, rest.f, &divisionByZero);
    rest = term;
    restOp = left.op;
    term = left;
  }
  if (restOp) apply(&term.i, &term.f, restOp, rest.i, rest.f, &divisionByZero);
  term.op = 0;
  *out = term;
  if (divisionByZero && !floatMode) {
    Print(vel::MSG_ERROR, "E0043: Division by zero");
    return false;
  }
  return true;
}

}  // namespace fs
