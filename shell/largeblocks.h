#pragma once

// Large blocks (images, a glow's or a shadow's preparation) are mapped on their own and go back
// to the system when freed. glibc would otherwise raise its threshold for that after the first
// large block is freed and keep every later one in a heap that never shrinks. Called first thing
// in main(), by the program and by whatever measures it.
void mapLargeBlocksOnTheirOwn();
