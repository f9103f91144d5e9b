#pragma once
// Keeps the pages of different windows out of each other's transactions on one shared
// connection. A transaction belongs to the caller (a window's page) whose call left the
// connection inside it; calls of every other caller wait, in order, until it ends.
// Used only on the database's worker thread.
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace varu {

class TransactionGate {
 public:
  struct Hooks {
    std::function<bool()> inTransaction;  // the connection is inside a transaction now
    std::function<void()> rollback;       // undoes the open transaction
  };
  struct Task {
    std::string caller;
    std::function<void()> run;                           // runs the call and answers it
    std::function<void(const std::string& why)> cancel;  // answers the call without running it
  };

  explicit TransactionGate(Hooks hooks) : hooks_(std::move(hooks)) {}

  /// Runs the task now, or keeps it until the transaction of another caller has ended.
  /// The calls of one caller run in the order they were submitted.
  void submit(Task task);

  /// The caller's page went away (reloaded, closed): its waiting calls are cancelled and
  /// the transaction it left open, if any, is rolled back; the calls of others go on.
  void callerGone(const std::string& caller, const std::string& why);

  /// The connection is closing: every waiting call is cancelled and nobody owns anything.
  void cancelAll(const std::string& why);

  /// The caller whose transaction is open, if any.
  const std::optional<std::string>& owner() const { return owner_; }

 private:
  bool mayRun(const std::string& caller) const { return !owner_ || *owner_ == caller; }
  void runNow(Task& task);
  void runWaiting();

  Hooks hooks_;
  std::optional<std::string> owner_;
  std::deque<Task> waiting_;
};

}  // namespace varu
