// A request to end a loop, made from any thread (the quit signals' included) and seen by a poll
// on its descriptor: an eventfd that stays readable once the request is made.
#pragma once

namespace mxq {

class QuitRequest {
 public:
  // Throws Exception "Out of system resources" when no eventfd can be had.
  QuitRequest();
  ~QuitRequest();
  QuitRequest(const QuitRequest&) = delete;
  QuitRequest& operator=(const QuitRequest&) = delete;

  // Safe from any thread, any number of times.
  void Request() const;
  bool Requested() const;
  // Readable once the request is made: for a poll beside the loop's other descriptors.
  int Fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace mxq
