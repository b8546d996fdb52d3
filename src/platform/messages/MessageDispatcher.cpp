#include <QCoreApplication>
#include <QThread>
#include <mutex>

#include "core/SanitizerHandOver.h"
#include "platform/messages/AppMessages.h"

namespace messages {

namespace {

// Guards the pointer to the one dispatcher. Posting happens under it, so a
// dispatcher being destroyed can never receive an event after it has
// withdrawn itself; Qt drops the events already queued for it.
std::mutex& InstanceMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}
MessageDispatcher* g_instance = nullptr;

int IndexOf(MessageTarget target) {
  const int i = static_cast<int>(target);
  return (i >= 0 && i < kMessageTargetCount) ? i : -1;
}

}  // namespace

AppMessageEvent::AppMessageEvent(MessageTarget target, const AppMessage& message)
    : QEvent(EventType()), target_(target), message_(message) {}

QEvent::Type AppMessageEvent::EventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

MessageDispatcher::MessageDispatcher() {
  std::lock_guard<std::mutex> lock(InstanceMutex());
  if (!g_instance) g_instance = this;
}

MessageDispatcher::~MessageDispatcher() {
  std::lock_guard<std::mutex> lock(InstanceMutex());
  if (g_instance == this) g_instance = nullptr;
}

MessageDispatcher* MessageDispatcher::Instance() {
  std::lock_guard<std::mutex> lock(InstanceMutex());
  return g_instance;
}

void MessageDispatcher::RegisterTarget(MessageTarget target, QObject* guard, Handler handler) {
  const int i = IndexOf(target);
  if (i < 0) return;
  Target& t = targets_[static_cast<size_t>(i)];
  t.guarded = guard != nullptr;
  t.guard = guard;
  t.handler = std::move(handler);
}

void MessageDispatcher::UnregisterTarget(MessageTarget target) {
  const int i = IndexOf(target);
  if (i < 0) return;
  targets_[static_cast<size_t>(i)] = Target();
}

bool MessageDispatcher::HasTarget(MessageTarget target) const {
  const int i = IndexOf(target);
  if (i < 0) return false;
  const Target& t = targets_[static_cast<size_t>(i)];
  return t.handler && !(t.guarded && t.guard.isNull());
}

bool MessageDispatcher::Post(MessageTarget target, uint32_t message, uintptr_t wParam,
                             intptr_t lParam) {
  if (IndexOf(target) < 0) return false;
  std::lock_guard<std::mutex> lock(InstanceMutex());
  if (!g_instance) return false;
  // Events posted to one receiver at one priority are delivered in the
  // order they were posted, which keeps each sender's messages in order.
  auto* event = new AppMessageEvent(target, AppMessage{message, wParam, lParam});
  core::HandOver(event);
  QCoreApplication::postEvent(g_instance, event);
  return true;
}

std::optional<intptr_t> MessageDispatcher::Send(MessageTarget target, uint32_t message,
                                                uintptr_t wParam, intptr_t lParam) {
  MessageDispatcher* dispatcher;
  {
    std::lock_guard<std::mutex> lock(InstanceMutex());
    dispatcher = g_instance;
  }
  // Only the main thread may destroy the dispatcher, so on that thread it
  // stays valid after the lock is gone.
  if (!dispatcher || QThread::currentThread() != dispatcher->thread()) return std::nullopt;
  return dispatcher->Deliver(target, AppMessage{message, wParam, lParam});
}

bool MessageDispatcher::event(QEvent* e) {
  core::TakeOver(e);  // the application may not have read it yet
  if (e->type() != AppMessageEvent::EventType()) return QObject::event(e);
  const auto* m = static_cast<AppMessageEvent*>(e);
  Deliver(m->target(), m->message());
  return true;
}

std::optional<intptr_t> MessageDispatcher::Deliver(MessageTarget target,
                                                   const AppMessage& message) {
  const int i = IndexOf(target);
  if (i < 0) return std::nullopt;
  Target& t = targets_[static_cast<size_t>(i)];
  if (!t.handler) return std::nullopt;
  if (t.guarded && t.guard.isNull()) {
    t = Target();
    return std::nullopt;
  }
  // A copy, so a handler that unregisters or replaces itself is safe.
  Handler handler = t.handler;
  return handler(message);
}

}  // namespace messages
