#pragma once

/** What the compose windows ask of the outbox after they queued messages. */
namespace OutboxLink {

/// Rows were queued: a running worker cleans the queue before its next message; without a run the grid is
/// cleaned and reopened now.
void queued();
/// Whether "开始发送" can be pressed (no sending runs).
bool canStart();
/// Presses "开始发送".
void start();

} // namespace OutboxLink
