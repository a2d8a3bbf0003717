# The tree of the quick-scan benchmarks: 100,000 small files in 100 folders
# under the folder given.
import os
import sys

root = sys.argv[1]
for d in range(100):
    folder = os.path.join(root, "folder%03d" % d)
    os.makedirs(folder, exist_ok=True)
    for i in range(1000):
        with open(os.path.join(folder, "file%05d.txt" % i), "wb") as f:
            f.write(b"%d %d\n" % (d, i) * (1 + i % 50))
