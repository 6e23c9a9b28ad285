// Four threads each sum a quarter of 1..1000000; main joins them and prints
// the total and how many ran off the browser's main thread.
#include <emscripten/threading.h>
#include <pthread.h>
#include <stdio.h>

enum { kThreads = 4, kPerThread = 250000 };

struct Part {
  int index;
  long long total;
  int offMainThread;
};

static void* sumPart(void* arg) {
  struct Part* part = arg;
  const long long first = (long long)part->index * kPerThread + 1;
  for (long long i = first; i < first + kPerThread; ++i) part->total += i;
  part->offMainThread = !emscripten_is_main_browser_thread();
  return NULL;
}

int main(void) {
  pthread_t threads[kThreads];
  struct Part parts[kThreads] = {{0}};
  for (int i = 0; i < kThreads; ++i) {
    parts[i].index = i;
    if (pthread_create(&threads[i], NULL, sumPart, &parts[i]) != 0) {
      printf("pthread_create failed\n");
      return 1;
    }
  }
  long long total = 0;
  int offMainThread = 0;
  for (int i = 0; i < kThreads; ++i) {
    pthread_join(threads[i], NULL);
    total += parts[i].total;
    offMainThread += parts[i].offMainThread;
  }
  printf("sum %lld from %d threads off the main thread\n", total, offMainThread);
  return 0;
}
