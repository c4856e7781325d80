// One finding of a rule, with its optional machine-applicable fix.
//
// A run keeps every finding until its report is written, and a generated file can have millions
// of them, so the record is small: the code is held inline, a fixed message is referred to
// where it lies instead of copied, and a fix lives in a block of its own that is let go once the
// file's own work is done.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

struct TextRange {
  uint32_t start = 0;
  uint32_t end = 0;
  bool operator==(const TextRange&) const = default;
};

struct Edit {
  std::string content;  // empty for a deletion
  TextRange range;      // equal start and end for an insertion
};

struct Fix {
  std::vector<Edit> edits;
  bool unsafe = false;
};

enum class Severity : uint8_t { Warning, Error };

// A rule code ("TWK" and three digits), held inline. Codes come from the catalogue, never from
// input; a longer text is cut to the room there is.
class RuleCode {
 public:
  static constexpr size_t kCapacity = 6;

  RuleCode() = default;
  RuleCode(std::string_view code) {  // NOLINT: implicit, as a std::string code was
    size_ = static_cast<uint8_t>(code.size() < kCapacity ? code.size() : kCapacity);
    code.copy(text_, size_);
  }
  RuleCode(const std::string& code) : RuleCode(std::string_view(code)) {}  // NOLINT
  RuleCode(const char* code) : RuleCode(std::string_view(code)) {}         // NOLINT

  std::string_view view() const { return {text_, size_}; }
  operator std::string_view() const { return view(); }  // NOLINT

  // One equality, with text: a second one taking a RuleCode would make `code == "TWK010"`
  // ambiguous.
  friend bool operator==(const RuleCode& a, std::string_view b) { return a.view() == b; }
  friend auto operator<=>(const RuleCode& a, const RuleCode& b) { return a.view() <=> b.view(); }
  friend std::string operator+(const RuleCode& a, std::string_view b) {
    return std::string(a.view()).append(b);
  }

 private:
  char text_[kCapacity] = {};
  uint8_t size_ = 0;
};

// The text of a finding's message, in one pointer: either fixed text of the program's own,
// referred to where it lies, or a formatted message, owned in a block of exactly its size. The
// fixed form is made only at compile time, from a string literal or a constexpr string_view that
// ends where its literal does, so it cannot refer to anything that dies before the run ends; any
// other text is copied.
class Message {
 public:
  Message() = default;
  template <size_t N>
  consteval Message(const char (&text)[N])  // NOLINT: implicit, as a std::string message was
      : Message(std::string_view(text, N - 1)) {}
  consteval Message(std::string_view text)  // NOLINT
      : ptr_(fixed_text(text)) {}
  Message(const std::string& text) { copy_from(text); }  // NOLINT
  Message(std::string&& text) { copy_from(text); }       // NOLINT
  // Any text, copied; for text that is not a std::string already.
  static Message copy_of(std::string_view text) {
    Message message;
    message.copy_from(text);
    return message;
  }

  Message(const Message& other) {
    if (other.is_owned()) {
      copy_from(other.view());
    } else {
      ptr_ = other.ptr_;
    }
  }
  Message(Message&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  Message& operator=(const Message& other) {
    if (this != &other) *this = Message(other);
    return *this;
  }
  Message& operator=(Message&& other) noexcept {
    if (this != &other) {
      release();
      ptr_ = std::exchange(other.ptr_, nullptr);
    }
    return *this;
  }
  ~Message() { release(); }

  std::string_view view() const;
  operator std::string_view() const { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }
  size_t size() const { return view().size(); }
  bool empty() const { return ptr_ == nullptr; }
  // True for fixed text that is referred to, not owned.
  bool is_static() const { return ptr_ != nullptr && !is_owned(); }

  friend bool operator==(const Message& a, std::string_view b) { return a.view() == b; }
  friend std::string operator+(std::string a, const Message& b) { return a.append(b.view()); }

 private:
  // Fixed text is kept as its address and read up to the NUL that ends its literal; both are
  // checked here, at compile time.
  static consteval const char* fixed_text(std::string_view text) {
    for (char c : text) {
      if (c == '\0') throw "a fixed message holds no NUL";
    }
    if (text.data()[text.size()] != '\0') throw "a fixed message ends where its literal ends";
    return text.empty() ? nullptr : text.data();
  }
  bool is_owned() const;
  void copy_from(std::string_view text);
  void release();

  // Fixed text, or an owned block [32-bit size][text] whose address carries kOwnedBit (see
  // diagnostic.cpp); null when empty.
  const char* ptr_ = nullptr;
};

// A finding's optional fix, held in a block of its own: most findings have none, and a fix is
// dropped once nothing can apply it any more. Used as a std::optional<Fix> would be.
class FixSlot {
 public:
  FixSlot() = default;
  FixSlot(std::nullopt_t) {}                                                  // NOLINT
  FixSlot(Fix fix) : fix_(std::make_unique<Fix>(std::move(fix))) {}           // NOLINT
  FixSlot(std::optional<Fix> fix) {                                           // NOLINT
    if (fix) fix_ = std::make_unique<Fix>(std::move(*fix));
  }
  FixSlot(const FixSlot& other) : fix_(other.fix_ ? std::make_unique<Fix>(*other.fix_) : nullptr) {}
  FixSlot(FixSlot&&) noexcept = default;
  FixSlot& operator=(const FixSlot& other) {
    if (this != &other) *this = FixSlot(other);
    return *this;
  }
  FixSlot& operator=(FixSlot&&) noexcept = default;

  bool has_value() const { return fix_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const Fix& operator*() const { return *fix_; }
  const Fix* operator->() const { return fix_.get(); }
  Fix& operator*() { return *fix_; }
  Fix* operator->() { return fix_.get(); }
  void reset() { fix_.reset(); }

 private:
  std::unique_ptr<Fix> fix_;
};

// The severity sits in the byte the code leaves, so that the record takes 32 bytes: findings
// are built with designated initializers, in this order.
struct Diagnostic {
  RuleCode code;  // "TWK" and three digits
  Severity severity = Severity::Warning;
  Message message;
  FixSlot fix;
  TextRange range;  // whole-file findings use 0..0
};

static_assert(sizeof(Diagnostic) == 32, "a run holds every finding until its report is written");

inline const char* severity_name(Severity s) {
  return s == Severity::Error ? "error" : "warning";
}

// For test failure output.
std::ostream& operator<<(std::ostream& os, const RuleCode& code);
std::ostream& operator<<(std::ostream& os, const Message& message);

}  // namespace tw
