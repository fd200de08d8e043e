#pragma once

// Jobs: work of the user-interface thread that runs on a stack of its own, so that it can wait
// (for the server, for the next step of a loop) by giving the thread back to the event loop
// instead of running the event loop inside itself. A handler that starts long work therefore
// returns to the event loop as soon as the work waits; every other window is served meanwhile,
// and the work goes on from where it waited when what it waits for has come. Two jobs never wait
// one inside the other: each goes on as soon as its own wait is over, whatever the other does.
//
// A job runs its code synchronously until it first waits, exactly as a call would; only then
// does its caller go on. A job's code runs on the user-interface thread only, one job at a time,
// between events, so it needs no lock; but between its waits the other windows' handlers run,
// so what it walks must be its own (a copy) or held by its windows' wait (platform/ui/escape.h).
//
// A job can only wait this way when an event loop runs that will come back to it, and when no
// event is being delivered on its own stack (a handler of a synchronous event must finish before
// its sender goes on). Elsewhere (a test that calls a handler directly, a wait inside a window
// message) the wait runs the event loop inside itself, as every wait did before.

#include <QtGlobal>

#include <functional>

namespace jobs {

struct TJob;

// The code that runs now runs on the thread of the application object (jobs live there only).
bool OnUserInterfaceThread();

// The job whose code runs now; null on the thread's own stack.
TJob* Current();

// Whether Run starts a job here.
bool StartsJob();

// A job's number, never given to another (0: no job), whether that job still runs, and whether it
// waits now (gave the thread back). A job that neither runs now nor waits runs an event loop of
// its own (a modal dialog), inside which the code that asks runs.
quint64 Id(const TJob* Job);
quint64 CurrentId();
bool Alive(quint64 Id);
bool Waiting(quint64 Id);

// Jobs start only under the program's application object, which counts the events delivered on
// each stack (TDelivery); it enables them when it is made.
void Enable();

// Runs Work as a job when a job can start here (an event loop runs, and the code here could not
// give the thread back itself), else at once. Returns when Work has ended or waits. Work must not
// throw.
void Run(std::function<void()> Work);

// Whether the code that runs now can wait by giving the thread back (see above).
bool CanSuspend();

// How long a job's code may keep the thread before it gives the events a turn, and whether the
// current job's turn is over.
constexpr int kSliceMilliseconds = 15;
bool SliceUsed();

// Gives the thread back until the job is woken: after Milliseconds (never when negative), when Fd
// is ready to read (or to write, with Write; never when negative), or by Wake. Only where
// CanSuspend(). Returns true when Fd became ready.
bool Suspend(int Milliseconds, int Fd = -1, bool Write = false);

// Gives the events a turn and goes on right after them (where CanSuspend()).
void Yield();

// Gives the events a turn when the current job's turn is over and it can give the thread back;
// nothing elsewhere. Work of a job that goes on between its waits (turning a large result into
// objects, ordering thousands of them) calls it at each of its small steps: a look at the clock
// while the turn lasts, so that a click on another window never waits for more than a turn.
void GiveTurn();

// Empties Hash (a QHash or a QMap) an entry at a time, giving the events their turn meanwhile:
// freeing the facts of thousands of objects is work of its own.
template <typename THash>
void ReleaseInTurns(THash& Hash) {
  for (auto it = Hash.begin(); it != Hash.end();) {
    it = Hash.erase(it);
    GiveTurn();
  }
}

// Waits for Fd as ::poll would, for at most Milliseconds (no bound when negative): with Block, the
// thread blocks while the job's turn lasts (a short wait costs no turn of the event loop), then
// the job gives the thread back and waits there. Where the job cannot give the thread back, the
// thread blocks. Returns true when Fd is ready.
bool WaitFd(int Fd, bool Write, int Milliseconds, bool Block = true);

// Makes a waiting job go on soon (it looks again at what it waits for); nothing when it runs or
// has ended. Any code of this thread may call it.
void Wake(TJob* Job);
// A call that does what Wake(Current()) would, safe to make from any thread and after the job has
// ended (then it does nothing): for work of another thread to tell the job it has finished.
std::function<void()> Waker();

// Runs Act once Job's code has ended and the event loop has its turn again; at once (queued) when
// Job is null.
void AfterEnd(TJob* Job, std::function<void()> Act);

// The number of jobs that have started and not ended (for tests and shut-down).
int Running();

// Counts an event's delivery on the stack that runs now, for as long as it lives: a job cannot
// give the thread back from inside a delivery (the application's notify holds one).
class TDelivery {
 public:
  TDelivery();
  ~TDelivery();
  TDelivery(const TDelivery&) = delete;
  TDelivery& operator=(const TDelivery&) = delete;

 private:
  int* depth_;
};

// For its lifetime, the code that runs now cannot give the thread back (a window being taken
// apart waits with its events held).
class TNoSuspend {
 public:
  TNoSuspend();
  ~TNoSuspend();
  TNoSuspend(const TNoSuspend&) = delete;
  TNoSuspend& operator=(const TNoSuspend&) = delete;

 private:
  int* count_;
};

// Called on the job's own stack before it gives the thread back (by the part of the platform that
// keeps the job's windows waiting while it does).
void SetBeforeSuspend(void (*Hook)());

// Per-job storage of another part of the platform: one pointer, owned by that part, with the
// function that frees it when the job ends.
void* Local(TJob* Job);
void SetLocal(TJob* Job, void* Value, void (*Free)(void*));

}  // namespace jobs
