#pragma once

#include <cstdint>

// Small list helpers shared by the world's slot lists, its pair pool and its
// node lists.

// Links entry e into a singly linked list of indices kept in ascending order;
// next(i) gives the link field of entry i.
template <class NextOf>
void InsertAscending(int32_t& head, int32_t e, NextOf next) {
  if (head < 0 || head > e) {
    next(e) = head;
    head = e;
    return;
  }
  int32_t i = head;
  while (next(i) >= 0 && next(i) < e) i = next(i);
  next(e) = next(i);
  next(i) = e;
}

// Appends a node {payload, prev, next} at the tail of a doubly linked list.
template <class Node>
void AppendNode(Node*& head, Node*& tail, Node* node) {
  node->prev = tail;
  node->next = nullptr;
  if (tail)
    tail->next = node;
  else
    head = node;
  tail = node;
}
