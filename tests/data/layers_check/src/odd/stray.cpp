// Defines a single global integer and includes no header at all.
int stray;
