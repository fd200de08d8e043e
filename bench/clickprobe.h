#pragma once

// How long a click on another window waits while the program works: a thread of its own presses
// and releases the mouse button over a probe window every few hundred milliseconds through the X
// server's test extension, as a user's hand would (the event comes from the display, through the
// same queue as a real click), and the probe's button notes when the click reached it. The
// latency of a click is the time from its press to its arrival; a click that never arrived counts
// as one that waited for ever.
//
// It needs a real display (DISPLAY, Xvfb will do): the offscreen platform has no input at all.
// libX11 and libXtst are loaded when the probe starts, so that the bench needs no X headers.

#include "benchkit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace benchkit {

class ClickProbe {
 public:
  // The probe window: a button of Size at Place on the screen, above the other windows.
  ClickProbe(const QPoint& Place, const QSize& Size)
      : owned_(std::make_unique<QPushButton>()), button_(*owned_) {
    button_.setText(QStringLiteral("probe"));
    button_.setWindowFlag(Qt::WindowStaysOnTopHint);
    button_.setGeometry(QRect(Place, Size));
    Listen();
    button_.show();
    button_.raise();
    Load();
  }
  // A button of a window of the program's own (a document of the main window), shown.
  explicit ClickProbe(QPushButton& Button) : button_(Button) {
    Listen();
    Load();
  }
  ~ClickProbe() {
    Stop();
    QObject::disconnect(listening_);
    if (display_) closeDisplay_(display_);
    for (void* library : {xtst_, x11_})
      if (library) dlclose(library);
  }
  ClickProbe(const ClickProbe&) = delete;
  ClickProbe& operator=(const ClickProbe&) = delete;

  // Starts clicking every Interval milliseconds, the first click at once or, with Later, after
  // the first interval; the clicks of an earlier round are forgotten.
  void Start(int Interval, bool Later = false) {
    Stop();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sent_.clear();
      served_.clear();
    }
    const QPoint centre = button_.mapToGlobal(button_.rect().center());
    running_ = true;
    thread_ = std::thread([this, centre, Interval, Later] {
      if (Later && Pause(Interval)) return;
      while (running_) {
        motion_(display_, -1, centre.x(), centre.y(), 0);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          sent_.push_back(Now());
        }
        button_event_(display_, 1, 1, 0);
        button_event_(display_, 1, 0, 0);
        flush_(display_);
        if (Pause(Interval)) return;
      }
    });
  }

  // One click through the display's input on the middle of Widget, as the user's hand makes it
  // (the window under it is activated, or not, as the display and Qt decide); only while the
  // probe does not click itself.
  void ClickOn(QWidget* Widget) {
    const QPoint centre = Widget->mapToGlobal(Widget->rect().center());
    motion_(display_, -1, centre.x(), centre.y(), 0);
    button_event_(display_, 1, 1, 0);
    button_event_(display_, 1, 0, 0);
    flush_(display_);
  }

  // Stops clicking and lets the clicks already made arrive (those held back until the work ended
  // arrive now, late), for at most Grace seconds.
  void Stop(double Grace = 5) {
    if (!thread_.joinable()) return;
    {
      // The clicking thread is woken at once: a join that waited out its pause would hold this
      // thread, and the click made last would wait for the probe, not for the program.
      std::lock_guard<std::mutex> lock(mutex_);
      running_ = false;
    }
    stopped_.notify_all();
    thread_.join();
    const double until = Now() + Grace;
    while (Now() < until) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (served_.size() >= sent_.size()) break;
      }
      QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
  }

  // The latencies of the last round in seconds, in the order of the clicks; infinity for a click
  // that never arrived.
  std::vector<double> Latencies() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<double> latencies;
    for (size_t i = 0; i < sent_.size(); ++i)
      latencies.push_back(i < served_.size() ? std::max(0.0, served_[i] - sent_[i])
                                             : std::numeric_limits<double>::infinity());
    return latencies;
  }

  // The share P (0.95) of the latencies that are at most the figure returned.
  static double Percentile(std::vector<double> v, double P) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t index = std::min(v.size() - 1, size_t(std::ceil(P * double(v.size())) - 1));
    return v[index];
  }

 private:
  static double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  }

  // Waits Interval milliseconds between clicks; true when the probe was stopped meanwhile.
  bool Pause(int Interval) {
    std::unique_lock<std::mutex> lock(mutex_);
    return stopped_.wait_for(lock, std::chrono::milliseconds(Interval),
                             [this] { return !running_; });
  }

  void Listen() {
    listening_ = QObject::connect(&button_, &QPushButton::pressed, [this] {
      std::lock_guard<std::mutex> lock(mutex_);
      served_.push_back(Now());
    });
  }

  template <class F>
  F Symbol(void* library, const char* name) {
    void* symbol = dlsym(library, name);
    if (!symbol) throw std::runtime_error(std::string("no ") + name);
    return reinterpret_cast<F>(symbol);
  }

  void Load() {
    x11_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    xtst_ = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11_ || !xtst_) throw std::runtime_error("the click probe needs libX11 and libXtst");
    auto open = Symbol<void* (*)(const char*)>(x11_, "XOpenDisplay");
    closeDisplay_ = Symbol<int (*)(void*)>(x11_, "XCloseDisplay");
    flush_ = Symbol<int (*)(void*)>(x11_, "XFlush");
    motion_ = Symbol<int (*)(void*, int, int, int, unsigned long)>(xtst_, "XTestFakeMotionEvent");
    button_event_ =
        Symbol<int (*)(void*, unsigned int, int, unsigned long)>(xtst_, "XTestFakeButtonEvent");
    display_ = open(nullptr);
    if (!display_) throw std::runtime_error("the click probe cannot open the display");
  }

  std::unique_ptr<QPushButton> owned_;
  QPushButton& button_;
  QMetaObject::Connection listening_;
  void* x11_ = nullptr;
  void* xtst_ = nullptr;
  void* display_ = nullptr;
  int (*closeDisplay_)(void*) = nullptr;
  int (*flush_)(void*) = nullptr;
  int (*motion_)(void*, int, int, int, unsigned long) = nullptr;
  int (*button_event_)(void*, unsigned int, int, unsigned long) = nullptr;
  std::atomic<bool> running_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  std::vector<double> sent_, served_;
};

// Makes Window the active window, as the user's click on it does before it starts its work
// (a click through the test's events does not): the work then belongs to it, not to the probe
// window clicked last. Waits for the display to say so, a few seconds at most.
inline void Activate(QWidget* Window) {
  QWidget* top = Window->window();
  if (QApplication::activeWindow() == top) return;
  top->activateWindow();
  const double until = Now() + 5;
  while (QApplication::activeWindow() != top && Now() < until)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A bench that measures clicks runs on a real display (Xvfb will do) with the program's windows
// shown there: false, with a word on stderr, without one.
inline bool UseDisplay(const char* program) {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr,
                 "%s measures the windows as they are shown: run it on a display,"
                 " e.g. xvfb-run -a -s '-screen 0 1600x1000x24' %s\n",
                 program, program);
    return false;
  }
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  return true;
}

// Prints the latencies of the clicks on another window made while the work ran, and holds them
// to the goal: served within 200 ms at the 95th percentile. No click at all is a miss too.
inline void ReportClicks(Goals& goals, const std::vector<double>& latencies) {
  const double p95 = ClickProbe::Percentile(latencies, 0.95);
  std::printf(
      "clicks on another window during the work: %zu, latency median %.3f s, p95 %.3f s,"
      " longest %.3f s\n",
      latencies.size(), ClickProbe::Percentile(latencies, 0.5), p95,
      latencies.empty() ? 0.0 : *std::max_element(latencies.begin(), latencies.end()));
  goals.Holds("clicks on another window were made during the work", !latencies.empty());
  goals.AtMost("click on another window served, 95th percentile (s)", p95, 0.2);
}

}  // namespace benchkit
