#pragma once

// Work that cannot give the thread back between its steps (a library's call that takes seconds:
// a workbook compressed into its file, a large workbook read) runs on a thread of its own, and
// the code that started it waits for it as a wait of its windows does (platform/ui/escape.h): in
// a job by giving the thread back, so that every other window is served meanwhile; elsewhere by
// letting the events run inside the wait. A short piece of work shows nothing; one that lasts
// shows the wait in its windows, with their stop button.
//
//   RunOffThread([&] { xlsx::WriteBook(book, path, &stop); }, [&] { stop = true; });
//
// Work must touch no widget and nothing that the handlers of other windows may change while it
// runs (what a job walks is its own, or held by its windows' wait). Stop is called on this
// thread when the user asks the work to stop (Esc, the stop button, a confirmed close); it must
// only ask (set a flag that Work looks at). The call returns once Work has returned, whether it
// stopped or not; an exception of Work is thrown again here.

#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

void RunOffThread(const std::function<void()>& Work, const std::function<void()>& Stop = {});

namespace ui {

// A thread that runs the tasks given to it one after the other, in their order, while the code
// that gives them goes on: the second half of a pipeline whose first half runs on the
// user-interface thread (a workbook's cells made there, written into the file here).
//
//   TWorkerLane lane;
//   lane.Post([batch] { ...write it... });   // waits only while too many tasks are queued
//   lane.Finish(stop);                       // the rest, as a wait of the windows; throws the
//                                            // first task's exception
//
// After a task has thrown, the tasks queued behind it are dropped, and Post and Finish throw that
// exception. The tasks must follow the same rules as RunOffThread's Work.
class TWorkerLane {
 public:
  // Post waits while MaxQueued tasks wait to run.
  explicit TWorkerLane(int MaxQueued = 8);
  // Drops the queued tasks and waits for the one that runs.
  ~TWorkerLane();
  TWorkerLane(const TWorkerLane&) = delete;
  TWorkerLane& operator=(const TWorkerLane&) = delete;

  // Queues Task. While the lane is full the caller waits for room (in a job by giving the thread
  // back). Throws the exception of a task that failed before.
  void Post(std::function<void()> Task);
  // Waits until every queued task has run, as RunOffThread waits for its work (Stop as there),
  // then throws the exception of a task that failed, if any.
  void Finish(const std::function<void()>& Stop = {});
  // Drops the tasks that have not started yet.
  void Drop();

 private:
  void Run();
  void Wait(const std::function<bool()>& Ready);
  void ThrowFailure();

  const int maxQueued_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  bool running_ = false;  // a task runs now
  bool closing_ = false;
  std::exception_ptr failure_;
  std::function<void()> wake_;  // the job that waits for room or for the end, if any
  std::thread thread_;
};

}  // namespace ui
