# Linux host: added below.
