// The full reader's events: nlohmann's SAX interface, turned into the loader's.
#include "desktop_full_reader.h"

#include <nlohmann/json.hpp>

namespace desktop_read {

namespace {

using Json = nlohmann::ordered_json;

// The parser's events, handed to the loader, and the syntax fault that stopped the parser.
class SaxEvents : public nlohmann::json_sax<Json> {
 public:
  explicit SaxEvents(DesktopLoader& loader) : l_(loader) {}

  bool syntaxError() const { return syntax_; }
  std::size_t syntaxByte() const { return syntaxByte_; }
  const std::string& syntaxWhat() const { return syntaxWhat_; }

  // As with each event here, the loader's answer goes back to the parser, and false ends the parse
  // at once.
  bool null() override { return l_.value(JValue{}); }
  bool boolean(bool v) override {
    JValue j{JValue::kBool};
    j.b = v;
    return l_.value(j);
  }
  bool number_integer(number_integer_t v) override {
    JValue j{JValue::kSigned};
    j.i = v;
    return l_.value(j);
  }
  // The parser reports an integer without a minus sign here: 5 arrives unsigned, -5 through
  // number_integer.
  bool number_unsigned(number_unsigned_t v) override {
    JValue j{JValue::kUnsigned};
    j.u = v;
    return l_.value(j);
  }
  // Only the kind is passed on, not the number; an integer too big for 64 bits, such as
  // 18446744073709551616, also lands here.
  bool number_float(number_float_t, const string_t&) override { return l_.value(JValue{JValue::kFloat}); }
  bool string(string_t& v) override {
    JValue j{JValue::kString};
    j.s = v;
    return l_.value(j);
  }
  // JSON text has no binary values, but the interface demands the method.
  bool binary(binary_t&) override { return l_.value(JValue{}); }
  bool start_object(std::size_t) override { return l_.start_object(); }
  bool key(string_t& k) override { return l_.key(k); }
  bool end_object() override { return l_.end_object(); }
  bool start_array(std::size_t) override { return l_.start_array(); }
  bool end_array() override { return l_.end_array(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    syntax_ = true;
    // The byte counts from 1 and names the byte at which the parser gave up.
    const auto* pe = dynamic_cast<const nlohmann::detail::parse_error*>(&ex);
    // A number overflow such as 1e999 comes as another exception type, so the cast gives null and
    // the offset is 0.
    syntaxByte_ = pe && pe->byte > 0 ? (std::size_t)pe->byte - 1 : 0;
    std::string what = ex.what();
    std::size_t colon = what.find(": ", what.find("parse error"));
    syntaxWhat_ = colon == std::string::npos ? what : what.substr(colon + 2);
    return false;
  }

 private:
  DesktopLoader& l_;
  // Stays false when the loader refused an event, which tells the two failures apart.
  bool syntax_ = false;
  std::size_t syntaxByte_ = 0;
  std::string syntaxWhat_;
};

}  // namespace

bool ReadFull(const char* text, std::size_t size, DesktopLoader& loader, SyntaxFault* syntax) {
  SaxEvents events(loader);
  bool ok = Json::sax_parse(text, text + size, &events);
  syntax->found = events.syntaxError();
  syntax->byte = events.syntaxByte();
  syntax->what = events.syntaxWhat();
  return ok;
}

}  // namespace desktop_read
