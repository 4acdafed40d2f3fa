/*
 * Passes each callback on to the outputs that are set, and takes the end time and frame count from
 * the trace events even when no trace is written.
 */
#include "host/capture/capture_host.h"

#include "host/capture/trace_json.h"

namespace host {

void CaptureHost::OnFrame(const platform::Frame& frame) {
  if (outputs_.frames != nullptr) outputs_.frames->Submit(frame);
  if (outputs_.video != nullptr) outputs_.video->OnFrame(frame);
}

void CaptureHost::OnFinalFrame(const platform::Frame& frame) {
  if (outputs_.frames != nullptr) outputs_.frames->Submit(frame);
  if (outputs_.video != nullptr) outputs_.video->OnFinalFrame(frame);
}

void CaptureHost::OnTrace(const platform::TraceEvent& event) {
  if (event.kind == platform::TraceKind::kExit) end_ns_ = event.time_ns;
  if (event.kind == platform::TraceKind::kFrame) {
    // Zero means no frame seen yet; with first number 301 and latest 310, the count is 10.
    if (first_frame_ == 0) first_frame_ = event.n;
    frames_ = event.n - first_frame_ + 1;
  }
  if (outputs_.trace == nullptr) return;
  line_ = FormatTraceLine(event);
  line_ += '\n';
  outputs_.trace->Write(line_.data(), line_.size());
}

}  // namespace host
