#include "tape_load.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <system_error>

#include "bass_api.h"
#include "engine.h"

namespace spoolwave::audio {

namespace {

// The loading threads' niceness: under contention a thread of niceness 0
// gets about ten times their share of a core.
constexpr int kLoadNice = 10;

} // namespace

TapeLoad::TapeLoad(std::string path, std::function<void()> finished) : finished_(std::move(finished)) {
    Engine* e = liveEngine();
    if (e != nullptr && e->handles().freeSlot()) {
        try {
            thread_ = std::thread(&TapeLoad::run, this, std::move(path), e->rate());
            return;
        } catch (const std::system_error&) {
        }
    }
    done_.store(true, std::memory_order_release);
    ended_.store(true, std::memory_order_release);
    finished_();
}

// A tape decoded but never taken is freed off the caller's thread too.
TapeLoad::~TapeLoad() {
    watch_.cancelled.store(true, std::memory_order_relaxed);
    if (thread_.joinable())
        thread_.join();
    if (Engine* e = engine())
        e->retire(std::move(tape_));
}

// The decoding threads (this one, and the one it may start for a second
// half) give way to every other thread of the deck: the window, and the
// keys, come first while both cores decode. Memory running out for the
// overview fails this load only, as it does for the tape.
void TapeLoad::run(std::string path, int rate) {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kLoadNice);
    tape_ = loadTape(path.c_str(), rate, &watch_);
    if (tape_ != nullptr) {
        try {
            overview_ = overviewOf(*tape_, &watch_.cancelled);
        } catch (const std::exception&) {
            tape_.reset();
        }
    }
    if (!watch_.cancelled.load(std::memory_order_relaxed)) {
        done_.store(true, std::memory_order_release);
        finished_();
    }
    ended_.store(true, std::memory_order_release);
}

void TapeLoad::wait() {
    if (thread_.joinable())
        thread_.join();
}

std::optional<int> TapeLoad::percent() const {
    const std::int64_t expected = watch_.expected.load(std::memory_order_relaxed);
    if (expected <= 0)
        return std::nullopt;
    const std::int64_t decoded = watch_.decoded.load(std::memory_order_relaxed);
    return static_cast<int>(std::clamp<std::int64_t>(decoded * 100 / expected, 0, 99));
}

HSAMPLE TapeLoad::takeSample(DWORD flags) {
    Engine* e = liveEngine();
    if (e == nullptr || !done() || tape_ == nullptr)
        return 0;
    return e->addSample(std::move(tape_), (flags & BASS_SAMPLE_LOOP) != 0);
}

} // namespace spoolwave::audio
