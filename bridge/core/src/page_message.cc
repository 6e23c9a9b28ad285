#include "cabinet/bridge/page_message.h"

#include <limits>
#include <utility>

namespace cabinet::bridge {
namespace {

const Json* member(const Json& object, std::string_view key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

bool takeString(Json& object, std::string_view key, std::string& out) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return false;
  out = std::move(it->get_ref<std::string&>());
  return true;
}

}  // namespace

bool secretsEqual(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
  return diff == 0;
}

PageMessage decodePageMessage(std::string_view bytes, std::string_view secret) {
  Json message = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded() || !message.is_object()) return PageRefusal{"not a JSON object"};
  const Json* given = member(message, "secret");
  if (given == nullptr || !given->is_string() || secret.empty() ||
      !secretsEqual(given->get_ref<const std::string&>(), secret))
    return PageRefusal{"wrong secret"};

  std::string realm, type;
  if (!takeString(message, "realm", realm) || realm.empty()) return PageRefusal{"no realm"};
  if (!takeString(message, "type", type)) return PageRefusal{"no type"};
  if (type == "close") return PageClose{std::move(realm)};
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
  return call;
}

}  // namespace cabinet::bridge
