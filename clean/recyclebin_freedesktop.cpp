// The freedesktop.org Trash; being written.
