/*
 * Turns an answer or event into the JSON text sent to the page, with long strings carried beside
 * it. answerItem or eventItem builds the item, encodeDelivery lifts out the long strings and dumps
 * the rest, and withSequence splices the number into the finished text, so numbering needs no
 * second dump.
 */
#include "cabinet/bridge/delivery_encoding.h"

#include <utility>

#include "cabinet/bridge/utf8.h"

namespace cabinet::bridge {
namespace {

// Walks depth first with one shared path, pushed before each child and popped after it, so paths
// and bodies stay parallel. With threshold 4, {"a":["xy","hello"]} becomes {"a":["xy",null]}, with
// body "hello" and path ["a",1].
void extractBodies(Json& value, Json& path, Json& paths, std::vector<std::string>& bodies,
                   std::size_t threshold) {
  if (value.is_string()) {
    auto& text = value.get_ref<std::string&>();
    if (text.size() < threshold) return;
    // The page's engine turns malformed UTF-8 into an empty string: repair it
    // the way the skeleton's own text is repaired.
    repairUtf8(text);
    bodies.push_back(std::move(text));
    value = nullptr;
    paths.push_back(path);
  } else if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      path.push_back(it.key());
      extractBodies(it.value(), path, paths, bodies, threshold);
      path.erase(path.size() - 1);
    }
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      path.push_back(i);
      extractBodies(value[i], path, paths, bodies, threshold);
      path.erase(path.size() - 1);
    }
  }
}

}  // namespace

std::size_t EncodedDelivery::bytes() const noexcept {
  std::size_t total = skeleton.size();
  for (const auto& body : bodies) total += body.size();
  return total;
}

Json answerItem(std::uint64_t callId, Answer answer) {
  Json item = {{"type", "answer"}, {"id", callId}, {"final", !answer.keepAlive}};
  if (auto* result = std::get_if<Json>(&answer.value)) {
    item["result"] = std::move(*result);
  } else if (auto* error = std::get_if<BridgeError>(&answer.value)) {
    Json out = {{"message", std::move(error->message)}};
    if (error->code) out["code"] = std::move(*error->code);
    if (error->data) out["data"] = std::move(*error->data);
    if (error->underlying) out["cause"] = error->underlying->toJson();
    item["error"] = std::move(out);
    // Overrides the value set above: a rejection is final even when its answer was marked
    // keepAlive.
    item["final"] = true;
  } else {
    item["empty"] = true;
  }
  return item;
}

Json eventItem(std::string_view service, std::string_view event, Json payload) {
  return Json{
      {"type", "event"}, {"service", service}, {"event", event}, {"payload", std::move(payload)}};
}

EncodedDelivery encodeDelivery(Json item, std::size_t bodyThreshold) {
  EncodedDelivery out;
  if (bodyThreshold != kNoBodies) {
    Json path = Json::array();
    Json paths = Json::array();
    extractBodies(item, path, paths, out.bodies, bodyThreshold);
    // Added after the walk, so the paths themselves are not searched for long strings.
    if (!out.bodies.empty()) item["strings"] = std::move(paths);
  }
  // Invalid UTF-8 from a service becomes U+FFFD rather than an exception.
  out.skeleton = item.dump(-1, ' ', false, Json::error_handler_t::replace);
  return out;
}

std::string withSequence(std::string_view skeleton, std::uint64_t seq) {
  std::string out = "{\"seq\":" + std::to_string(seq);
  // Items are never empty objects, so a comma always follows.
  if (skeleton.size() > 2) out += ',';
  // Skips the skeleton's opening brace, already written above: {"type":"event"} with 7 becomes
  // {"seq":7,"type":"event"}. An empty skeleton would make substr throw.
  out.append(skeleton.substr(1));
  return out;
}

}  // namespace cabinet::bridge
