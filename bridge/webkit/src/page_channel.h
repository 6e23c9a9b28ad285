#pragma once

#include <webkit/webkit.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cabinet/bridge/answer.h"
#include "cabinet/bridge/json.h"

namespace cabinet::bridge {

// The way back from native to one web view's page. Answers and events may
// come from any thread; they are numbered per realm in the order given, then
// carried to the main thread in batches. A small final answer goes back as
// the reply of its script message; everything else (intermediate answers,
// events, large answers) goes to the web-process extension in a user message,
// long strings in a memfd. A producer off the main thread blocks while too
// many bytes are queued or not yet acknowledged by the extension.
class PageChannel : public AnswerSink, public std::enable_shared_from_this<PageChannel> {
 public:
  struct Tuning {
    std::size_t bodyThreshold = 64 * 1024;      // strings this long travel outside the JSON text
    std::size_t replyLimit = 64 * 1024;         // larger answers never take the reply route
    std::size_t windowBytes = 8 * 1024 * 1024;  // queued plus unacknowledged
  };

  PageChannel(WebKitWebView* view, Tuning tuning);
  explicit PageChannel(WebKitWebView* view) : PageChannel(view, Tuning()) {}
  ~PageChannel() override;

  // Main thread. Records a call of `realm` and answers it through `reply`
  // (taken over), with values of `context` (the message's); returns the
  // call's id for the services.
  std::uint64_t beginCall(const std::string& realm, std::uint64_t pageCallId,
                          WebKitScriptMessageReply* reply, JSCContext* context);
  // Main thread. A frame installed the runtime; a main frame's new realm ends
  // every realm of the old page (an empty realm: the page has none).
  void realmStarted(const std::string& realm, bool mainFrame);
  // Main thread. The page and all its realms have gone (web process ended).
  void pageGone();
  // Main thread. The web view is being destroyed: everything queued is
  // dropped and producers are released.
  void detach();

  std::string mainRealm() const;

  // Any thread.
  void deliver(std::uint64_t callId, Answer answer) override;
  void sendEvent(std::string_view service, std::string_view event, Json payload);

 private:
  struct CallRecord {
    std::string realm;
    std::uint64_t pageCallId = 0;
  };
  struct Outgoing {
    std::string realm;
    std::string text;  // the item's JSON text, sequence number included
    int memfd = -1;    // the item's long strings, one after another
    std::vector<std::uint64_t> lengths;
    std::uint64_t callId = 0;  // 0 for events
    bool final = false;
    std::size_t bytes = 0;
  };
  struct RealmState {
    std::uint64_t nextSeq = 1;
  };

  void enqueue(const std::string& realm, Json item, std::uint64_t callId, bool final);
  void drain();
  void sendBatch(const std::string& realm, std::vector<Outgoing>& batch);
  void release(std::size_t bytes);
  // Ends every realm but `keep`, with its calls and queued items.
  void forgetRealmsLocked(const std::string& keep);
  void dropRepliesExcept(const std::string& keep);
  static bool onMainThread();

  WebKitWebView* view_;  // main thread; null once detached
  const Tuning tuning_;

  mutable std::mutex mutex_;
  std::condition_variable space_;
  bool detached_ = false;
  bool drainScheduled_ = false;
  std::size_t inFlight_ = 0;
  std::uint64_t nextCallId_ = 1;
  std::string mainRealm_;
  std::unordered_map<std::string, RealmState> realms_;
  std::unordered_set<std::string> deadRealms_;
  std::unordered_map<std::uint64_t, CallRecord> calls_;
  std::deque<Outgoing> queue_;

  // Main thread only.
  struct PendingReply {
    WebKitScriptMessageReply* reply;
    std::string realm;
  };
  std::unordered_map<std::uint64_t, PendingReply> replies_;
  JSCContext* replyContext_ = nullptr;
};

}  // namespace cabinet::bridge
