#pragma once

#include <webkit/webkit.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cabinet/bridge/answer.h"
#include "cabinet/bridge/delivery_queue.h"
#include "cabinet/bridge/json.h"

namespace cabinet::bridge {

// The way back from native to one web view's page. Answers and events may
// come from any thread; the delivery queue numbers them per realm in the
// order given and carries them to the main thread in batches. A small final
// answer goes back as the reply of its script message; everything else
// (intermediate answers, events, large answers) goes to the web-process
// extension in a user message, long strings in a memfd. A producer off the
// main thread waits while too many bytes are queued or not yet acknowledged
// by the extension.
class PageChannel : public AnswerSink, public std::enable_shared_from_this<PageChannel> {
 public:
  struct Tuning {
    // Measured here: at 16 KiB the extension's route already beats the reply
    // route (about 28 against 21 MB/s), at 256 KiB by three times.
    std::size_t bodyThreshold = 16 * 1024;      // strings this long travel outside the JSON text
    std::size_t replyLimit = 16 * 1024;         // larger answers never take the reply route
    std::size_t windowBytes = 8 * 1024 * 1024;  // queued plus unacknowledged
  };

  PageChannel(WebKitWebView* view, Tuning tuning);
  explicit PageChannel(WebKitWebView* view) : PageChannel(view, Tuning()) {}
  ~PageChannel() override;

  // Main thread. Records a call of `realm` and answers it through `reply`
  // (referenced), with values of `context` (the message's); returns the
  // call's id for the services. Without a reply (a call that came through
  // the extension) every answer goes back through the extension. Nothing,
  // and nothing kept, when the realm is not one the extension registered
  // and still live: the call is to be refused.
  std::optional<std::uint64_t> beginCall(const std::string& realm, std::uint64_t pageCallId,
                                         WebKitScriptMessageReply* reply, JSCContext* context);
  // Main thread. The extension installed the runtime in frame `frameId`; a
  // main frame's new realm ends every realm of the old page (an empty realm:
  // the page has none), a frame's new realm the one of its old document.
  void realmStarted(const std::string& realm, bool mainFrame, std::uint64_t frameId);
  // Main thread. The page and all its realms have gone (web process ended).
  void pageGone();
  // Main thread. The web view is being destroyed: everything queued is
  // dropped and producers are released.
  void detach();

  std::string mainRealm() const { return queue_.mainRealm(); }

  // Any thread.
  void deliver(std::uint64_t callId, Answer answer) override;
  void sendEvent(std::string_view service, std::string_view event, Json payload);

 private:
  struct PendingReply {
    WebKitScriptMessageReply* reply;
    std::string realm;
  };

  void enqueue(const std::string& realm, Json item, std::uint64_t callId, bool final);
  void scheduleDrain();
  void drain();
  void sendBatch(const std::string& realm, std::vector<DeliveryQueue::Item>& batch);
  void reply(std::uint64_t callId, const char* text);
  void dropEndedReplies();

  WebKitWebView* view_;  // main thread; null once detached
  const Tuning tuning_;
  DeliveryQueue queue_;
  // Main thread only.
  std::unordered_map<std::uint64_t, PendingReply> replies_;
  JSCContext* replyContext_ = nullptr;
};

}  // namespace cabinet::bridge
