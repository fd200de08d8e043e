// Jobs (jobs.h): each runs on a stack of its own, entered and left with swapcontext on the
// user-interface thread. A job is resumed by whatever code runs the event loop at the time (the
// thread's own stack, or another job inside a modal loop of its own) and gives the thread back
// to that code when it waits or ends.
#include "platform/ui/jobs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cxxabi.h>
#include <poll.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define TVX_JOBS_ASAN 1
#endif

namespace jobs {

namespace {

// A job's stack: reserved, not committed (only the pages it touches cost memory), with a page
// below it that faults rather than let an overflow write into another job's stack.
constexpr size_t kStackBytes = size_t(8) << 20;
// Stacks kept for the next jobs: most jobs end at once, and a new mapping costs a system call.
constexpr size_t kPooledStacks = 8;

struct TStack {
  void* mapping = nullptr;
  size_t mapped = 0;
  void* base = nullptr;
  size_t size = 0;
};

// The C++ run time's record of the exceptions being handled on this thread: which one a catch
// block holds and how many are in flight. Each stack keeps its own, or a job that waits inside a
// catch block would hand its exception to the code that runs next.
struct TExceptionState {
  void* caught = nullptr;
  unsigned int uncaught = 0;
};

TExceptionState* ExceptionState() {
  return reinterpret_cast<TExceptionState*>(abi::__cxa_get_globals());
}

}  // namespace

struct TContext {
  ucontext_t machine{};
  TExceptionState exceptions;
  // The stack's bounds, for the address sanitizer (the thread's own are learnt at the first
  // switch away from it).
  const void* stackBottom = nullptr;
  size_t stackSize = 0;
  void* fakeStack = nullptr;
  // Events being delivered on this stack, and scopes that keep it from giving the thread back.
  int deliveries = 0;
  int noSuspend = 0;
};

struct TJob {
  enum class TState { Running, Waiting, Ended };
  TContext context;
  TStack stack;
  std::function<void()> work;
  // Who resumed it last: the job whose code ran the event loop then, or null (the thread's own
  // stack). It gets the thread back when this one waits or ends.
  TJob* resumer = nullptr;
  TState state = TState::Running;
  quint64 id = 0;
  // Counts the waits, so that a waker of an earlier wait wakes nothing.
  quint64 waits = 0;
  // The event loops running when it was resumed last: a loop it opens itself adds to them.
  int loopLevel = 0;
  qint64 turnStart = 0;
  bool fdReady = false;
  // In a yield: only its own turn's end resumes it, after the events queued before it.
  bool yielding = false;
  std::vector<std::function<void()>> afterEnd;
  void* local = nullptr;
  void (*freeLocal)(void*) = nullptr;
};

namespace {

using Clock = std::chrono::steady_clock;

qint64 Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

thread_local TContext t_thread;
thread_local TJob* t_current = nullptr;
thread_local TContext* t_leaving = nullptr;
thread_local quint64 t_lastId = 0;
thread_local std::unordered_map<quint64, std::unique_ptr<TJob>> t_jobs;
thread_local std::vector<TStack> t_stacks;
thread_local void (*t_beforeSuspend)() = nullptr;
thread_local bool t_enabled = false;

TContext& Here() {
  return t_current ? t_current->context : t_thread;
}

int LoopLevel() {
  return QThread::currentThread()->loopLevel();
}

TStack TakeStack() {
  if (!t_stacks.empty()) {
    TStack stack = t_stacks.back();
    t_stacks.pop_back();
    return stack;
  }
  const size_t page = size_t(::sysconf(_SC_PAGESIZE));
  TStack stack;
  stack.mapped = kStackBytes + page;
  stack.mapping = ::mmap(nullptr, stack.mapped, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (stack.mapping == MAP_FAILED) {
    qFatal("jobs: no memory for a stack");
  }
  ::mprotect(stack.mapping, page, PROT_NONE);
  stack.base = static_cast<char*>(stack.mapping) + page;
  stack.size = kStackBytes;
  return stack;
}

void GiveBackStack(const TStack& stack) {
  if (t_stacks.size() < kPooledStacks) {
    t_stacks.push_back(stack);
    return;
  }
  ::munmap(stack.mapping, stack.mapped);
}

// Right after a switch, on the stack that runs again (or for the first time).
void Arrived(TContext& self) {
#ifdef TVX_JOBS_ASAN
  const void* bottom = nullptr;
  size_t size = 0;
  __sanitizer_finish_switch_fiber(self.fakeStack, &bottom, &size);
  if (t_leaving == &t_thread) {
    t_thread.stackBottom = bottom;
    t_thread.stackSize = size;
  }
#else
  (void)self;
#endif
}

void Switch(TContext& from, TContext& to, bool fromEnds) {
  TExceptionState* state = ExceptionState();
  from.exceptions = *state;
  *state = to.exceptions;
  t_leaving = &from;
#ifdef TVX_JOBS_ASAN
  __sanitizer_start_switch_fiber(fromEnds ? nullptr : &from.fakeStack, to.stackBottom,
                                 to.stackSize);
#else
  (void)fromEnds;
#endif
  ::swapcontext(&from.machine, &to.machine);
  Arrived(from);
}

TContext& ResumerContext(TJob* job) {
  return job->resumer ? job->resumer->context : t_thread;
}

void Entry() {
  TJob* job = t_current;
  Arrived(job->context);
  try {
    job->work();
  } catch (...) {
    // The work's own boundary lets nothing through; an exception here cannot unwind into the
    // stack that resumed the job.
    std::terminate();
  }
  job->work = nullptr;
  job->state = TJob::TState::Ended;
  t_current = job->resumer;
  Switch(job->context, ResumerContext(job), true);
}

// The object that resumes jobs from the event loop: wakers post to it, and the calls that follow
// a job's end are queued on it.
class THub : public QObject {
 public:
  static THub& Instance() {
    thread_local std::unique_ptr<THub> hub;
    if (!hub) hub = std::make_unique<THub>();
    return *hub;
  }

  struct TResume : QEvent {
    TResume(quint64 Id, quint64 Waits) : QEvent(Type()), id(Id), waits(Waits) {}
    static QEvent::Type Type() {
      static const auto type = QEvent::Type(QEvent::registerEventType());
      return type;
    }
    quint64 id;
    quint64 waits;  // 0: whatever it waits for
  };

 protected:
  bool event(QEvent* e) override;
};

void Finish(TJob* job) {
  std::vector<std::function<void()>> acts = std::move(job->afterEnd);
  if (job->freeLocal) job->freeLocal(job->local);
  GiveBackStack(job->stack);
  t_jobs.erase(job->id);
  for (std::function<void()>& act : acts)
    QMetaObject::invokeMethod(&THub::Instance(), std::move(act), Qt::QueuedConnection);
}

void Resume(TJob* job) {
  TJob* const resumer = t_current;
  job->resumer = resumer;
  job->state = TJob::TState::Running;
  job->loopLevel = LoopLevel();
  job->turnStart = Now();
  t_current = job;
  Switch(resumer ? resumer->context : t_thread, job->context, false);
  t_current = resumer;
  if (job->state == TJob::TState::Ended) Finish(job);
}

void ResumeIfWaiting(quint64 id, quint64 waits, bool fdReady) {
  const auto it = t_jobs.find(id);
  if (it == t_jobs.end()) return;
  TJob* job = it->second.get();
  if (job->state != TJob::TState::Waiting || (waits != 0 && job->waits != waits)) return;
  // A wake (Wake, Waker) tells a waiting job to look again; a yielding job looks again right
  // after the events anyway, and resumed earlier it would keep those events waiting.
  if (waits == 0 && job->yielding) return;
  if (fdReady) job->fdReady = true;
  Resume(job);
}

bool THub::event(QEvent* e) {
  if (e->type() != TResume::Type()) return QObject::event(e);
  const auto* resume = static_cast<TResume*>(e);
  ResumeIfWaiting(resume->id, resume->waits, false);
  return true;
}

// What wakes one wait: a timer, a socket's readiness, or a posted event. It goes away with the
// wait, whichever woke it.
class TWaker : public QObject {
 public:
  TWaker(TJob* job, int milliseconds, int fd, bool write) : id_(job->id), waits_(job->waits) {
    if (fd >= 0) {
      notifier_ =
          new QSocketNotifier(fd, write ? QSocketNotifier::Write : QSocketNotifier::Read, this);
      QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { Fire(true); });
    }
    if (milliseconds == 0 && fd < 0) {
      // A turn for the events that wait now, input first: the job goes on after them.
      QCoreApplication::postEvent(&THub::Instance(), new THub::TResume(id_, waits_),
                                  Qt::LowEventPriority);
    } else if (milliseconds >= 0) {
      timer_ = new QTimer(this);
      timer_->setSingleShot(true);
      timer_->setTimerType(Qt::PreciseTimer);
      QObject::connect(timer_, &QTimer::timeout, this, [this] { Fire(false); });
      timer_->start(milliseconds);
    }
  }
  // The wait is over: nothing of it fires any more.
  void Disarm() {
    if (notifier_) notifier_->setEnabled(false);
    if (timer_) timer_->stop();
    deleteLater();
  }

 private:
  void Fire(bool fdReady) {
    if (notifier_) notifier_->setEnabled(false);
    if (timer_) timer_->stop();
    ResumeIfWaiting(id_, waits_, fdReady);
  }

  quint64 id_;
  quint64 waits_;
  QSocketNotifier* notifier_ = nullptr;
  QTimer* timer_ = nullptr;
};

bool MayStart() {
  if (!t_enabled || !OnUserInterfaceThread()) return false;
  const int level = LoopLevel();
  // Nothing would come back to a job that waits.
  if (level < 1) return false;
  const TJob* job = t_current;
  if (!job) return true;
  // Code of a job that could give the thread back itself goes on as part of it.
  return job->context.deliveries > 0 || job->context.noSuspend > 0 || level != job->loopLevel;
}

}  // namespace

bool OnUserInterfaceThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

TJob* Current() {
  return t_current;
}

quint64 Id(const TJob* Job) {
  return Job ? Job->id : 0;
}

quint64 CurrentId() {
  return t_current ? t_current->id : 0;
}

bool Alive(quint64 Id) {
  const auto it = t_jobs.find(Id);
  return it != t_jobs.end() && it->second->state != TJob::TState::Ended;
}

bool Waiting(quint64 Id) {
  const auto it = t_jobs.find(Id);
  return it != t_jobs.end() && it->second->state == TJob::TState::Waiting;
}

void Enable() {
  t_enabled = true;
}

bool StartsJob() {
  return MayStart();
}

void Run(std::function<void()> Work) {
  if (!MayStart()) {
    Work();
    return;
  }
  auto owned = std::make_unique<TJob>();
  TJob* job = owned.get();
  job->id = ++t_lastId;
  job->work = std::move(Work);
  job->stack = TakeStack();
  ::getcontext(&job->context.machine);
  job->context.machine.uc_stack.ss_sp = job->stack.base;
  job->context.machine.uc_stack.ss_size = job->stack.size;
  job->context.machine.uc_link = nullptr;
  ::makecontext(&job->context.machine, Entry, 0);
  job->context.stackBottom = job->stack.base;
  job->context.stackSize = job->stack.size;
  t_jobs.emplace(job->id, std::move(owned));
  Resume(job);
}

bool CanSuspend() {
  const TJob* job = t_current;
  return job && job->context.deliveries == 0 && job->context.noSuspend == 0 &&
         LoopLevel() == job->loopLevel;
}

bool SliceUsed() {
  const TJob* job = t_current;
  return job && Now() - job->turnStart >= qint64(kSliceMilliseconds) * 1000000;
}

bool Suspend(int Milliseconds, int Fd, bool Write) {
  TJob* job = t_current;
  if (!job || !CanSuspend()) return false;
  if (t_beforeSuspend) t_beforeSuspend();
  ++job->waits;
  job->fdReady = false;
  QPointer<TWaker> waker = new TWaker(job, Milliseconds, Fd, Write);
  job->state = TJob::TState::Waiting;
  t_current = job->resumer;
  Switch(job->context, ResumerContext(job), false);
  // Resumed: t_current and the turn were set by Resume.
  if (waker) waker->Disarm();
  return job->fdReady;
}

void Yield() {
  TJob* job = t_current;
  if (!job || !CanSuspend()) return;
  job->yielding = true;
  Suspend(0);
  job->yielding = false;
}

void GiveTurn() {
  if (SliceUsed() && CanSuspend()) Yield();
}

bool WaitFd(int Fd, bool Write, int Milliseconds, bool Block) {
  const auto ready = [Fd, Write](int timeout) {
    pollfd p{Fd, short(Write ? POLLOUT : POLLIN), 0};
    return ::poll(&p, 1, timeout) > 0;
  };
  if (!CanSuspend()) return ready(Milliseconds);
  const TJob* job = t_current;
  if (Block) {
    const qint64 left = (qint64(kSliceMilliseconds) * 1000000 - (Now() - job->turnStart)) / 1000000;
    if (left > 0) {
      const int blocking = Milliseconds < 0 ? int(left) : int(std::min<qint64>(left, Milliseconds));
      if (ready(blocking)) return true;
      if (Milliseconds >= 0 && Milliseconds <= blocking) return false;
      if (Milliseconds >= 0) Milliseconds -= blocking;
    }
  } else if (ready(0)) {
    return true;
  }
  return Suspend(Milliseconds, Fd, Write);
}

void Wake(TJob* Job) {
  if (!Job || Job->state != TJob::TState::Waiting) return;
  QCoreApplication::postEvent(&THub::Instance(), new THub::TResume(Job->id, 0));
}

std::function<void()> Waker() {
  const quint64 id = CurrentId();
  if (id == 0) return [] {};
  QPointer<THub> hub = &THub::Instance();
  return [hub, id] {
    if (hub) QCoreApplication::postEvent(hub, new THub::TResume(id, 0));
  };
}

void AfterEnd(TJob* Job, std::function<void()> Act) {
  if (!Job || t_jobs.find(Job->id) == t_jobs.end() || Job->state == TJob::TState::Ended) {
    QMetaObject::invokeMethod(&THub::Instance(), std::move(Act), Qt::QueuedConnection);
    return;
  }
  Job->afterEnd.push_back(std::move(Act));
}

int Running() {
  return int(t_jobs.size());
}

TDelivery::TDelivery() : depth_(&Here().deliveries) {
  ++*depth_;
}

TDelivery::~TDelivery() {
  --*depth_;
}

TNoSuspend::TNoSuspend() : count_(&Here().noSuspend) {
  ++*count_;
}

TNoSuspend::~TNoSuspend() {
  --*count_;
}

void SetBeforeSuspend(void (*Hook)()) {
  t_beforeSuspend = Hook;
}

void* Local(TJob* Job) {
  return Job ? Job->local : nullptr;
}

void SetLocal(TJob* Job, void* Value, void (*Free)(void*)) {
  if (!Job) return;
  Job->local = Value;
  Job->freeLocal = Free;
}

}  // namespace jobs
