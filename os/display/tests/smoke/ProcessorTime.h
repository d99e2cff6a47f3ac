#pragma once
// The processor time that a process, or one thread of this process, has used so far, from
// /proc: what tells a program that sleeps while idle from one that spins.

#include <sys/types.h>

#include <chrono>

namespace HA::SMOKE {

// User and system time together; negative when it cannot be read. Counted in the kernel's
// clock ticks (10 ms on most machines): read over a second or more.
std::chrono::milliseconds processorTimeOf(pid_t pid);
// The same for a thread of this process, by its id as gettid() gives it.
std::chrono::milliseconds processorTimeOfThread(pid_t tid);

}  // namespace HA::SMOKE
