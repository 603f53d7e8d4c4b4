"""Test harness for the real program: a private X server (Xvfb), WebKitWebDriver driving the
program's own window over plain WebDriver HTTP, and a few X11 helpers (window lookup through
xwininfo/xprop, closing a window the way a window manager does).

The scripts use it as one module (`import harness`, `harness.X`); its parts, by concern:
  waiting    wait_until
  output     ProgramOutput: what the program prints, and the rule against GLib complaints
  webdriver  the WebDriver client
  program    the program's private home, its start with the page loaded, its end
  screen     Xvfb, windows, screenshots and pointer drags
  servers    HTTP servers for downloads
  page       finding things in the page, and the page-side pixel helpers
  cases      ProgramTestCase and its kin, and a script's entry (main)"""
from .cases import ProgramTestCase, ServedModelCase, UiTestCase, main, run_tests
from .output import ProgramOutput
from .page import ESCAPE, PIXELS_JS, ROWS, by_text, by_title, dialog_shown, xpath_literal
from .program import (PAGE_READY, STORE_KEY, WM_CLASS, ProgramHome, install_model, open_page,
                      process_ended, stop_process)
from .screen import (Xvfb, _xlib, close_window, display_accepts_clients, drag_files_onto,
                     drag_with_pointer, mapped_window_of, program_windows, screen_shot,
                     screenshot_root, window_pid, window_title, x_tool)
from .servers import ModelServer, StalledServer
from .waiting import wait_until
from .webdriver import PageRejection, WebDriver, WebDriverError, free_port

__all__ = [
    "ESCAPE", "PAGE_READY", "PIXELS_JS", "ROWS", "STORE_KEY", "WM_CLASS",
    "ModelServer", "PageRejection", "ProgramHome", "ProgramOutput", "ProgramTestCase",
    "ServedModelCase", "StalledServer", "UiTestCase", "WebDriver", "WebDriverError", "Xvfb",
    "by_text", "by_title", "close_window", "dialog_shown", "display_accepts_clients",
    "drag_files_onto", "drag_with_pointer", "free_port", "install_model", "main",
    "mapped_window_of", "open_page", "process_ended", "program_windows", "run_tests",
    "screen_shot", "screenshot_root", "stop_process", "wait_until", "window_pid",
    "window_title", "x_tool", "xpath_literal",
]
