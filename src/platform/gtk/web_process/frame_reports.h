#pragma once
// The messages the web-process extension sends to the shell's web view. The engine's navigation
// and download decisions do not say which frame they are for; these tell the shell the rest.
namespace pellora::platform::gtk::web_process {

// A page of this process has the extension; sent once per page, when the page is made.
inline constexpr char HELLO_MESSAGE[] = "pellora:hello";
// A trusted input event reached a frame; parameter: (b) whether that frame is the main frame.
inline constexpr char INPUT_MESSAGE[] = "pellora:input";
// A frame inside the page made a document (its script context came to be).
inline constexpr char SUBFRAME_MESSAGE[] = "pellora:subframe";

}  // namespace pellora::platform::gtk::web_process
