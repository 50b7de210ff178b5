// What the inputs of the list weigh, for the batch's time left: a file's
// size at once, its duration read from its header on a thread of its own
// (opening a file can take a moment, and the window does not wait for it).
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "batch/input_weight.h"

namespace app {

class InputWeights {
public:
    InputWeights() = default;
    ~InputWeights();  // ends the thread once the file it reads is done
    InputWeights(const InputWeights&) = delete;
    InputWeights& operator=(const InputWeights&) = delete;

    // What is known of `path` so far; its duration is asked for the first
    // time a path is seen and known once it has been read. Window thread.
    engine::InputWeight Of(const std::string& path);

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> queue_;
    std::map<std::string, engine::InputWeight> known_;
    std::set<std::string> asked_;
    bool stop_ = false;
    std::thread thread_;  // started with the first question
};

}  // namespace app
