#pragma once
// The pages a job saved in its front-end spool file, in the order saved:
// each node is the page's entry of the spool file's page table. Nodes come
// from the context's pool and hang from the context (head and tail).
#include <cstdint>

#include "comsvc/cs_memory.h"

struct DeviceContext;

struct SavedPage {
  uint16_t pageNumber;
  uint32_t start;  // offset of the page's record in the spool file
  uint32_t size;
  SavedPage* next;
  CSMemBlock* block;  // the pool's block that holds the node
};

// Gives every node, up to the page counter, back to the pool and empties
// the list.
void FreeSavedPages(DeviceContext* dc);
