#pragma once

// Whether the chat client runs now, for this user or under Wine: a
// scheduled clean leaves its files alone while it may be using them.
namespace ClientProcess {

bool running();

// The client's program names, as its process list shows them ("WeChat.exe",
// and "Weixin.exe" of the later versions); compared without case.
bool isClientName(const char *name);

} // namespace ClientProcess
