// Measures window programs alternately, one run of each in turn: the time from process creation
// until the main window is visible and the program idle, and the peak working set once it is
// idle. Prints one line per program:
//   "<label> startup_ms=<median> peak_kib=<median> runs=<n> samples_ms=<run 1>,<run 2>,..."
// with the start-up of every run in the order of the rounds, so that the start-ups of two
// programs in one round can be compared. A 64-bit driver measures 32-bit programs as well.
//
// Usage: startup.exe RUNS LABEL=PROGRAM.exe [LABEL=PROGRAM.exe...]
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Program {
  std::string label;
  std::string path;
  std::vector<double> startupMs;
  std::vector<double> peakKib;
};

struct Search {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK FindVisible(HWND hwnd, LPARAM param) {
  auto* s = reinterpret_cast<Search*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid == s->pid && IsWindowVisible(hwnd) && GetWindow(hwnd, GW_OWNER) == nullptr) {
    s->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : (n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

// One run: false when the program did not show its window in time.
bool Measure(Program& program) {
  LARGE_INTEGER frequency;
  LARGE_INTEGER start;
  LARGE_INTEGER shown;
  QueryPerformanceFrequency(&frequency);

  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::string command = "\"" + program.path + "\"";
  QueryPerformanceCounter(&start);
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    std::fprintf(stderr, "%s: CreateProcess failed, error %lu\n", program.label.c_str(),
                 GetLastError());
    return false;
  }
  WaitForInputIdle(pi.hProcess, 10000);
  Search search{pi.dwProcessId, nullptr};
  for (int i = 0; i < 2000 && search.found == nullptr; ++i) {
    EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) {
      Sleep(1);
    }
  }
  QueryPerformanceCounter(&shown);
  bool ok = search.found != nullptr;
  if (ok) {
    program.startupMs.push_back(1000.0 * static_cast<double>(shown.QuadPart - start.QuadPart) /
                                static_cast<double>(frequency.QuadPart));
    Sleep(300);  // idle
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(pi.hProcess, &counters, sizeof counters)) {
      program.peakKib.push_back(static_cast<double>(counters.PeakWorkingSetSize) / 1024.0);
    }
  } else {
    std::fprintf(stderr, "%s: no window within the time-out\n", program.label.c_str());
  }
  // Ended, not closed: everything is measured by now, and a window closed on the benchmark's
  // display takes two seconds to go (Wine waits that long for a window manager, which the
  // virtual display has none of), four fifths of the time of a run. The next program starts
  // only once this one has gone.
  TerminateProcess(pi.hProcess, 0);
  if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) {
    ok = false;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s RUNS LABEL=PROGRAM.exe...\n", argv[0]);
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  std::vector<Program> programs;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::size_t eq = arg.find('=');
    programs.push_back({arg.substr(0, eq), arg.substr(eq + 1), {}, {}});
  }
  // One warm-up run each, not counted: the first start loads Wine's own DLLs from disk.
  for (auto& p : programs) {
    Program warm = p;
    Measure(warm);
  }
  // Each round starts one program further on, so that no program always follows the same one.
  const std::size_t count = programs.size();
  for (int run = 0; run < runs; ++run) {
    for (std::size_t i = 0; i < count; ++i) {
      if (!Measure(programs[(static_cast<std::size_t>(run) + i) % count])) {
        return 1;
      }
    }
  }
  for (const auto& p : programs) {
    std::printf("%s startup_ms=%.1f peak_kib=%.0f runs=%zu samples_ms=", p.label.c_str(),
                Median(p.startupMs), Median(p.peakKib), p.startupMs.size());
    for (std::size_t i = 0; i < p.startupMs.size(); ++i) {
      std::printf(i == 0 ? "%.1f" : ",%.1f", p.startupMs[i]);
    }
    std::printf("\n");
  }
  return 0;
}
