// A few threads kept for a sequence of jobs, each job a piece of work every
// thread does its share of: the report page's batches of strokes, which
// would otherwise start and end threads of their own for each batch.
#ifndef QUILLON_WORKBENCH_WORKER_POOL_H
#define QUILLON_WORKBENCH_WORKER_POOL_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace workbench {

class worker_pool {
public:
    // Up to `count` threads, this one among them: as many others as can be
    // had.
    explicit worker_pool(size_t count) {
        for (size_t t = 1; t < count; ++t) {
            try {
                threads_.emplace_back([this, t] { serve(t); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    worker_pool(const worker_pool&) = delete;
    worker_pool& operator=(const worker_pool&) = delete;
    ~worker_pool() {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

    // The threads that take part in each job, this one included.
    size_t size() const { return threads_.size() + 1; }

    // Calls work(t) once on each thread t, from 0 (this one) to size() - 1,
    // and returns when every call has.
    void run(const std::function<void(size_t)>& work) {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            job_ = &work;
            pending_ = threads_.size();
            ++generation_;
        }
        wake_.notify_all();
        work(0);
        std::unique_lock<std::mutex> hold(lock_);
        done_.wait(hold, [this] { return pending_ == 0; });
        job_ = nullptr;
    }

private:
    void serve(size_t t) {
        uint64_t seen = 0;
        for (;;) {
            const std::function<void(size_t)>* job = nullptr;
            {
                std::unique_lock<std::mutex> hold(lock_);
                wake_.wait(hold, [&] { return stopping_ || generation_ != seen; });
                if (stopping_) {
                    return;
                }
                seen = generation_;
                job = job_;
            }
            (*job)(t);
            bool last = false;
            {
                const std::lock_guard<std::mutex> hold(lock_);
                last = --pending_ == 0;
            }
            if (last) {
                done_.notify_one();
            }
        }
    }

    std::vector<std::thread> threads_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(size_t)>* job_ = nullptr;
    size_t pending_ = 0;
    uint64_t generation_ = 0;
    bool stopping_ = false;
};

}  // namespace workbench

#endif
