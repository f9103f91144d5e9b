#pragma once
// One thread that runs tasks one after the other, in the order they were posted.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace varu {

class SerialWorker {
 public:
  SerialWorker();
  /// Runs the tasks still queued, then joins the thread.
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  /// Queues a task. Answers false (and drops the task) once `finish` was called.
  bool post(std::function<void()> task);
  /// Lets the thread end after the tasks already queued.
  void finish();
  /// True once the thread has run its last task (joining it will not wait).
  bool finished() const { return finished_.load(); }

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool finishing_ = false;
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

}  // namespace varu
