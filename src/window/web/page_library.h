// The functions of page_library.js, as the web platform calls them.
#pragma once

#include <cstdint>

extern "C" {
// Hands the page `self` and four callbacks: the page froze, a right press at CSS pixels, the
// person started a held animation, the canvas's box changed.
void rays_page_watch(void* self, void (*frozen)(void* self), void (*press)(void* self, double x, double y),
                     void (*start)(void* self), void (*box_changed)(void* self));
void rays_page_unwatch();
void rays_page_hand_over();
int rays_page_carried_size();
// Copies rays_page_carried_size() bytes to `to`, which must hold that many.
void rays_page_carried_copy(void* to);
bool rays_page_background();
bool rays_page_still();
int rays_page_screen_width();
int rays_page_screen_height();
int rays_page_box_width();
int rays_page_box_height();
bool rays_page_size_canvas(int width, int height);
void rays_page_note(const char* text);
void rays_page_present(const std::uint32_t* pixels, int width, int height, const int* rects, int count);
void rays_page_ended(const char* error);
}
