// The archive's entries (being written).
