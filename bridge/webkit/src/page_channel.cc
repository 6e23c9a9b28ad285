/*
 * Moves answers and events from the calling thread to the page. deliver() and sendEvent() build an
 * item; enqueue() encodes it, waits for room, numbers it, queues it and has drain() run on the
 * main thread. drain() either returns an item through its script message's reply or passes it to
 * sendBatch(), whose bytes count in inFlight_ until the acknowledgement. mutex_ guards the queue,
 * calls and realms, while view_, replies_ and replyContext_ belong to the main thread. When realms
 * end, their calls, replies and queued items are dropped and waiting producers are woken.
 */
#include "page_channel.h"

#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "cabinet/bridge/delivery_encoding.h"
#include "cabinet/bridge/log.h"
#include "cabinet/glib/object_ptr.h"

namespace cabinet::bridge {
namespace {

// write() may take only part of the data, so the loop moves on by what it took. An interrupted
// call is repeated; any other error gives false, perhaps with part of the data written.
bool writeAll(int fd, const std::string& data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// The long strings go into a memfd with write(): the pages live in the
// kernel's cache, not in this process's memory, until the page has read them.
int bodiesToMemfd(const std::vector<std::string>& bodies) {
  // The strings lie end to end without separators, and Outgoing::lengths tells where to split
  // them: 70000 and 80000 bytes make one file of 150000.
  int fd = memfd_create("cabinet-answer", MFD_CLOEXEC);
  if (fd < 0) return -1;
  for (const auto& body : bodies) {
    if (!writeAll(fd, body)) {
      close(fd);
      return -1;
    }
  }
  return fd;
}

// Travels with one user message. The weak pointer lets the channel go before the acknowledgement
// arrives; bytes is what release() then subtracts.
struct Acknowledgement {
  std::weak_ptr<PageChannel> channel;
  std::size_t bytes;
};

}  // namespace

PageChannel::PageChannel(WebKitWebView* view, Tuning tuning) : view_(view), tuning_(tuning) {}

// A scheduled drain() holds a shared_ptr to the channel, so this cannot run while one is pending.
// Replies and descriptors are raw handles and must be given back by hand.
PageChannel::~PageChannel() {
  for (auto& [id, pending] : replies_) webkit_script_message_reply_unref(pending.reply);
  for (auto& item : queue_) {
    if (item.memfd >= 0) close(item.memfd);
  }
  if (replyContext_) g_object_unref(replyContext_);
}

bool PageChannel::onMainThread() {
  return g_main_context_is_owner(g_main_context_default());
}

std::uint64_t PageChannel::beginCall(const std::string& realm, std::uint64_t pageCallId,
                                     WebKitScriptMessageReply* reply, JSCContext* context) {
  // Replies are made in the context WebKit gave the messages; one made apart
  // with jsc_context_new() crashed the engine after a few thousand replies.
  if (replyContext_ == nullptr) replyContext_ = JSC_CONTEXT(g_object_ref(context));
  std::uint64_t id;
  {
    std::lock_guard lock(mutex_);
    id = nextCallId_++;
    // A late call from an ended realm gets an id but no record, so deliver() drops its answer. For
    // a known realm try_emplace() changes nothing and the numbering goes on.
    if (!deadRealms_.contains(realm)) {
      realms_.try_emplace(realm);
      calls_[id] = CallRecord{realm, pageCallId};
    }
  }
  replies_[id] = PendingReply{reply, realm};
  return id;
}

// The caller holds mutex_ and must notify space_ afterwards, because waiting producers test both
// the realm and the room. Ended realms are remembered so that late calls cannot revive them. Items
// already sent stay in inFlight_ until acknowledged.
void PageChannel::forgetRealmsLocked(const std::string& keep) {
  std::erase_if(realms_, [&](const auto& entry) {
    if (entry.first == keep) return false;
    deadRealms_.insert(entry.first);
    return true;
  });
  std::erase_if(calls_, [&](const auto& entry) { return entry.second.realm != keep; });
  mainRealm_.clear();
  std::size_t dropped = 0;
  std::erase_if(queue_, [&](Outgoing& item) {
    if (item.realm == keep) return false;
    if (item.memfd >= 0) close(item.memfd);
    dropped += item.bytes;
    return true;
  });
  inFlight_ -= std::min(dropped, inFlight_);
}

void PageChannel::dropRepliesExcept(const std::string& keep) {
  // Replies of the old page's calls would only reach a page that has gone.
  std::erase_if(replies_, [&](const auto& entry) {
    if (entry.second.realm == keep) return false;
    webkit_script_message_reply_unref(entry.second.reply);
    return true;
  });
}

void PageChannel::realmStarted(const std::string& realm, bool mainFrame) {
  {
    std::lock_guard lock(mutex_);
    if (mainFrame) {
      // The new page's own calls may have come before its announcement.
      forgetRealmsLocked(realm);
      mainRealm_ = realm;
    }
    if (!realm.empty()) realms_.try_emplace(realm);
  }
  // Without this, a producer waiting on an ended realm could stay blocked although its item is no
  // longer wanted.
  space_.notify_all();
  if (mainFrame) dropRepliesExcept(realm);
}

void PageChannel::pageGone() {
  realmStarted("", true);
}

void PageChannel::detach() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so nothing can be queued from here on. A drain() that is still scheduled
    // finds an empty queue and a null view_.
    detached_ = true;
    forgetRealmsLocked("");
  }
  space_.notify_all();
  dropRepliesExcept("");
  view_ = nullptr;
}

std::string PageChannel::mainRealm() const {
  std::lock_guard lock(mutex_);
  return mainRealm_;
}

void PageChannel::deliver(std::uint64_t callId, Answer answer) {
  std::string realm;
  std::uint64_t pageCallId = 0;
  // An error ends the call even with keepAlive set. Finding and erasing the record under one lock
  // lets just one of two competing final answers through.
  const bool final = !answer.keepAlive || answer.isError();
  {
    std::lock_guard lock(mutex_);
    auto record = calls_.find(callId);
    if (record == calls_.end()) return;  // answered already, or its page has gone
    realm = record->second.realm;
    pageCallId = record->second.pageCallId;
    if (final) calls_.erase(record);
  }
  enqueue(realm, answerItem(pageCallId, std::move(answer)), callId, final);
}

void PageChannel::sendEvent(std::string_view service, std::string_view event, Json payload) {
  std::string realm = mainRealm();
  if (realm.empty()) return;  // no page to hear it
  // Call id 0 marks an event; real ids start at 1.
  enqueue(realm, eventItem(service, event, std::move(payload)), 0, false);
}

void PageChannel::enqueue(const std::string& realm, Json item, std::uint64_t callId, bool final) {
  EncodedDelivery encoded = encodeDelivery(std::move(item), tuning_.bodyThreshold);
  Outgoing out;
  out.realm = realm;
  out.callId = callId;
  out.final = final;
  if (!encoded.bodies.empty()) {
    out.memfd = bodiesToMemfd(encoded.bodies);
    if (out.memfd < 0) {
      logLine({"[Cabinet] could not pass an answer to the page:", g_strerror(errno)});
      if (callId == 0) return;
      Answer failure{BridgeError{"The answer could not be passed to the page.", std::nullopt,
                                 std::nullopt, std::nullopt},
                     false};
      encoded = encodeDelivery(answerItem(0, std::move(failure)), kNoBodies);
      out.final = true;
    }
    for (const auto& body : encoded.bodies) out.lengths.push_back(body.size());
  }
  out.bytes = encoded.bytes();
  // The long strings are in the memfd by now. Freeing them before the wait keeps a blocked
  // producer from holding them in memory.
  encoded.bodies.clear();
  encoded.bodies.shrink_to_fit();

  bool schedule = false;
  {
    std::unique_lock lock(mutex_);
    // The main thread must not wait, since it is the one that runs drain() and the
    // acknowledgements that make room. For others, with a window of 8 MiB and 6 in flight, an item
    // of 2 MiB passes and one of 3 waits. An item larger than the window passes once nothing is in
    // flight.
    if (!onMainThread()) {
      space_.wait(lock, [&] {
        return detached_ || inFlight_ == 0 || inFlight_ + out.bytes <= tuning_.windowBytes ||
               !realms_.contains(realm);
      });
    }
    // Looked up after the wait, because the realm may have ended while the lock was released.
    auto state = realms_.find(realm);
    if (detached_ || state == realms_.end()) {
      if (out.memfd >= 0) close(out.memfd);
      return;
    }
    // Numbering and queueing share one lock, so queue order and sequence numbers agree, and a
    // dropped item leaves no gap.
    out.text = withSequence(encoded.skeleton, state->second.nextSeq++);
    inFlight_ += out.bytes;
    queue_.push_back(std::move(out));
    schedule = !std::exchange(drainScheduled_, true);
  }
  // Done outside the lock: on the main thread GLib calls drain() right here, and drain() takes
  // mutex_ itself. Only the producer that set the flag schedules; later items go along with that
  // drain.
  if (schedule) {
    auto self = shared_from_this();
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
          (*static_cast<std::shared_ptr<PageChannel>*>(data))->drain();
          return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<PageChannel>(std::move(self)),
        +[](gpointer data) { delete static_cast<std::shared_ptr<PageChannel>*>(data); });
  }
}

void PageChannel::release(std::size_t bytes) {
  {
    std::lock_guard lock(mutex_);
    // Clamped so that the unsigned counter cannot wrap below zero.
    inFlight_ -= std::min(bytes, inFlight_);
  }
  space_.notify_all();
}

void PageChannel::drain() {
  std::deque<Outgoing> items;
  {
    std::lock_guard lock(mutex_);
    items.swap(queue_);
    // Cleared in the same locked step that empties the queue, so an item queued afterwards
    // schedules its own drain.
    drainScheduled_ = false;
  }
  if (view_ == nullptr) return;

  std::vector<Outgoing> batch;
  std::string batchRealm;
  std::size_t repliedBytes = 0;
  for (auto& item : items) {
    auto reply = item.final ? replies_.find(item.callId) : replies_.end();
    // A reply leaves at once and may overtake earlier items still gathered in batch; the sequence
    // number in its text keeps their order known.
    if (reply != replies_.end() && item.memfd < 0 && item.text.size() <= tuning_.replyLimit) {
      auto value =
          glib::ObjectPtr<JSCValue>::adopt(jsc_value_new_string(replyContext_, item.text.c_str()));
      webkit_script_message_reply_return_value(reply->second.reply, value.get());
      webkit_script_message_reply_unref(reply->second.reply);
      replies_.erase(reply);
      repliedBytes += item.bytes;
      continue;
    }
    if (reply != replies_.end()) {
      // The answer goes the other way; the script message still gets its reply.
      auto value = glib::ObjectPtr<JSCValue>::adopt(jsc_value_new_string(replyContext_, ""));
      webkit_script_message_reply_return_value(reply->second.reply, value.get());
      webkit_script_message_reply_unref(reply->second.reply);
      replies_.erase(reply);
    }
    // One message serves one realm, so a change of realm sends what has been gathered. Items for
    // realms A, A, B, A make three batches.
    if (!batch.empty() && batchRealm != item.realm) sendBatch(batchRealm, batch);
    batchRealm = item.realm;
    batch.push_back(std::move(item));
  }
  if (!batch.empty()) sendBatch(batchRealm, batch);
  // Replies bring no acknowledgement, so their bytes are released here.
  if (repliedBytes) release(repliedBytes);
}

// Sends the texts as one JSON array, with a list of body lengths per item. An item with bodies of
// 70000 and 80000 bytes followed by one without any gives [[70000, 80000], []] and a single
// descriptor. The batch is left empty for drain() to refill.
void PageChannel::sendBatch(const std::string& realm, std::vector<Outgoing>& batch) {
  std::string texts = "[";
  GVariantBuilder lengths;
  g_variant_builder_init(&lengths, G_VARIANT_TYPE("aat"));
  auto fds = glib::ObjectPtr<GUnixFDList>::adopt(g_unix_fd_list_new());
  std::size_t bytes = 0;
  for (auto& item : batch) {
    if (texts.size() > 1) texts += ',';
    texts += item.text;
    g_variant_builder_open(&lengths, G_VARIANT_TYPE("at"));
    for (auto length : item.lengths) g_variant_builder_add(&lengths, "t", length);
    g_variant_builder_close(&lengths);
    if (item.memfd >= 0) {
      g_unix_fd_list_append(fds.get(), item.memfd, nullptr);  // duplicates the descriptor
      close(item.memfd);
      item.memfd = -1;
    }
    bytes += item.bytes;
  }
  texts += ']';
  batch.clear();
  GVariant* parameters =
      g_variant_new("(ss@aat)", realm.c_str(), texts.c_str(), g_variant_builder_end(&lengths));
  WebKitUserMessage* message =
      g_unix_fd_list_get_length(fds.get()) > 0
          ? webkit_user_message_new_with_fd_list("cabinet.deliver", parameters, fds.get())
          : webkit_user_message_new("cabinet.deliver", parameters);
  auto* ack = new Acknowledgement{weak_from_this(), bytes};
  webkit_web_view_send_message_to_page(
      view_, message, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Acknowledgement> ack(static_cast<Acknowledgement*>(data));
        auto reply = glib::ObjectPtr<WebKitUserMessage>::adopt(
            webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, nullptr));
        // Delivered, dropped or failed: either way the bytes are no longer ours.
        if (auto channel = ack->channel.lock()) channel->release(ack->bytes);
      },
      ack);
}

}  // namespace cabinet::bridge
