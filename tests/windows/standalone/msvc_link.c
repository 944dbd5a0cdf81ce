/* Linked the way MSVC links (clang for the MSVC target, lld-link, no C
 * runtime) against Orvanel.lib, the import library made for MSVC: proves
 * that the .lib resolves every function to Orvanel.dll and that the header
 * works with an MSVC-compatible compiler. Exits 0 when a square gives two
 * triangles, otherwise a code naming the failed step. */
#include "orvanel.h"

__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

/* Marks that the program uses floating point; normally the C runtime's. */
int _fltused = 0;

void start(void) {
    static const float square[] = {0, 0, 4, 0, 4, 4, 0, 4};
    TesselatorHandle h = GetTesselator();
    if (h < 0) ExitProcess(10);
    AddContour(h, square, 4);
    if (!Tesselate(h)) ExitProcess(11);
    if (GetVertexCount(h) != 4 || GetElementCount(h) != 2) ExitProcess(12);
    if (GetVertices(h) == 0 || GetElements(h) == 0) ExitProcess(13);
    ReleaseTesselator(h);
    if (GetLastTesselatorError() != 0) ExitProcess(14);
    ReleaseTesselator(h); /* no longer in use: the registry's message */
    if (GetLastTesselatorError() == 0) ExitProcess(15);
    ExitProcess(0);
}
