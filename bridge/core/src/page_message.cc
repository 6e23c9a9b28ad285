#include "cabinet/bridge/page_message.h"

#include "cabinet/bridge/utf8.h"

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace cabinet::bridge {
namespace {

const Json* member(const Json& object, std::string_view key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Moves the string out of the message, so a key can be taken only once; `out` is untouched on
// failure.
bool takeString(Json& object, std::string_view key, std::string& out) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return false;
  out = std::move(it->get_ref<std::string&>());
  return true;
}

// The null at `path` inside `options`, or null when the path leads elsewhere.
Json* placeholder(Json& options, const Json& path) {
  if (!path.is_array() || path.empty()) return nullptr;
  Json* at = &options;
  for (const Json& step : path) {
    if (step.is_string() && at->is_object()) {
      auto it = at->find(step.get_ref<const std::string&>());
      if (it == at->end()) return nullptr;
      at = &*it;
    } else if (step.is_number_unsigned() && at->is_array()) {
      // The index is compared at 64 bits before it is narrowed to size_t.
      const auto index = step.get<std::uint64_t>();
      if (index >= at->size()) return nullptr;
      at = &(*at)[static_cast<std::size_t>(index)];
    } else {
      return nullptr;
    }
  }
  // Only a null may be filled, so a path cannot overwrite a value the page did send.
  return at->is_null() ? at : nullptr;
}

// Builds the message from the parser's events, as the plain parser would,
// and notes whether an object anywhere in it names a key twice. Parsers
// differ on which of two such members wins, so a message that could be read
// two ways is refused. Working on the events keeps this as cheap as a plain
// parse: the messages come at the rate the page calls.
class MessageBuilder {
 public:
  Json root;
  bool duplicate = false;

  bool null() { return place(nullptr); }
  bool boolean(bool value) { return place(value); }
  bool number_integer(Json::number_integer_t value) { return place(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return place(value); }
  bool number_float(Json::number_float_t value, const std::string&) { return place(value); }
  bool string(std::string& value) { return place(std::move(value)); }
  bool binary(Json::binary_t& value) { return place(Json::binary(std::move(value))); }
  bool start_object(std::size_t) {
    open_.push_back(at(Json::object()));
    return true;
  }
  bool key(std::string& name) {
    auto& members = open_.back()->get_ref<Json::object_t&>();
    auto [member, added] = members.try_emplace(std::move(name));
    if (!added) duplicate = true;  // the later value is kept, as a plain parse keeps it
    member_ = &member->second;
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    open_.push_back(at(Json::array()));
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  // Where a value goes: the root, the end of the open array, or the member
  // whose key came last. Objects keep their members in place, and an array
  // only grows while it is the innermost open container.
  Json* at(Json value) {
    if (open_.empty()) {
      root = std::move(value);
      return &root;
    }
    Json& container = *open_.back();
    if (container.is_array()) {
      auto& items = container.get_ref<Json::array_t&>();
      items.push_back(std::move(value));
      return &items.back();
    }
    *member_ = std::move(value);
    return member_;
  }
  bool place(Json value) {
    at(std::move(value));
    return true;
  }

  std::vector<Json*> open_;
  Json* member_ = nullptr;
};

// Parses `bytes` (discarded when they are not JSON) and tells whether an
// object anywhere in them names a key twice.
Json parseMessage(std::string_view bytes, bool& duplicate) {
  MessageBuilder builder;
  if (!Json::sax_parse(bytes.begin(), bytes.end(), &builder)) return Json(Json::value_t::discarded);
  duplicate = builder.duplicate;
  return std::move(builder.root);
}

}  // namespace

bool secretsEqual(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  // Differences are gathered over the whole length, so the time taken does not tell where the
  // first one lies. Only a difference in length returns early.
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
  return diff == 0;
}

PageMessage decodePageMessage(std::string_view bytes, std::string_view secret) {
  return decodePageMessage(bytes, secret, {});
}

PageMessage decodePageMessage(std::string_view bytes, std::string_view secret,
                              std::vector<std::string> strings) {
  bool duplicate = false;
  Json message = parseMessage(bytes, duplicate);
  if (message.is_discarded() || !message.is_object()) return PageRefusal{"not a JSON object"};
  const Json* given = member(message, "secret");
  if (given == nullptr || !given->is_string() || secret.empty() ||
      !secretsEqual(given->get_ref<const std::string&>(), secret))
    return PageRefusal{"wrong secret"};
  if (duplicate) return PageRefusal{"a key given twice"};

  std::string realm, type;
  if (!takeString(message, "realm", realm) || realm.empty()) return PageRefusal{"no realm"};
  if (!takeString(message, "type", type)) return PageRefusal{"no type"};
  if (type == "close") return PageClose{std::move(realm)};
  if (type == "shared-memory") return PageSharedMemory{std::move(realm)};
  if (type == "leave") {
    PageLeave leave{std::move(realm), {}};
    if (!takeString(message, "url", leave.url) || leave.url.empty()) return PageRefusal{"no url"};
    return leave;
  }
  if (type != "call") return PageRefusal{"unknown type"};

  PageCall call;
  call.realm = std::move(realm);
  const Json* id = member(message, "id");
  if (id == nullptr || !id->is_number_unsigned()) return PageRefusal{"no call id"};
  call.id = id->get<std::uint64_t>();
  if (!takeString(message, "service", call.service)) return PageRefusal{"no service"};
  if (!takeString(message, "method", call.method)) return PageRefusal{"no method"};
  auto options = message.find("options");
  if (options == message.end() || options->is_null()) {
    call.options = Json::object();
  } else if (options->is_object()) {
    call.options = std::move(*options);
  } else {
    return PageRefusal{"options are not an object"};
  }

  auto paths = message.find("strings");
  if (paths == message.end() || paths->is_null()) {
    if (!strings.empty()) return PageRefusal{"strings without places"};
    return call;
  }
  if (!paths->is_array() || paths->size() != strings.size())
    return PageRefusal{"strings without places"};
  for (std::size_t i = 0; i < strings.size(); ++i) {
    Json* slot = placeholder(call.options, (*paths)[i]);
    if (slot == nullptr) return PageRefusal{"a string without its place"};
    if (!isValidUtf8(strings[i])) return PageRefusal{"a string that is not UTF-8"};
    *slot = std::move(strings[i]);
  }
  return call;
}

}  // namespace cabinet::bridge
