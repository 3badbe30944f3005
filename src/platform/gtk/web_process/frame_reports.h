#pragma once
// The messages between the web-process extension and the shell's web view. The engine's navigation
// and download decisions do not say which frame they are for; these tell the shell the rest.
namespace pellora::platform::gtk::web_process {

// A page of this process has the extension; sent once per page, when the page is made.
inline constexpr char HELLO_MESSAGE[] = "pellora:hello";
// A trusted input event reached a frame; parameters: (bs) whether that frame is the main frame,
// and the origin of its document as the web platform serialises it ("null" when opaque).
inline constexpr char INPUT_MESSAGE[] = "pellora:input";
// A frame inside the page made a document (its script context came to be).
inline constexpr char SUBFRAME_MESSAGE[] = "pellora:subframe";

// From the web view: the window's rules refused the address (s), but the engine could not say
// whose navigation it is, so it is let start. The extension replies once it holds the address: a
// request for it as the main frame's document is then cancelled, one of a frame inside the page
// goes ahead. Each hold is for one request.
inline constexpr char HOLD_MESSAGE[] = "pellora:hold";
// The main frame is kept from a held address by sending its request here instead: the web view
// answers every request of this scheme with a cancellation, so the load fails before anything
// leaves the machine and the document that was showing stays. (A request the extension drops
// outright would make the engine show an empty document in its place.)
inline constexpr char KEPT_SCHEME[] = "pellora-kept";
inline constexpr char KEPT_ADDRESS[] = "pellora-kept://localhost/";
// A held address (s, as the web view sent it) was asked for as the main frame's document and
// kept from it.
inline constexpr char KEPT_FROM_MAIN_FRAME_MESSAGE[] = "pellora:kept-from-main-frame";
// A held address (s) was asked for by a frame inside the page and loads there.
inline constexpr char LOADS_IN_FRAME_MESSAGE[] = "pellora:loads-in-frame";

}  // namespace pellora::platform::gtk::web_process
