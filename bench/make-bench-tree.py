# The tree of the quick-scan benchmarks: small files, 1000 in each folder,
# under the folder given; the second argument is the number of folders (100).
import os
import sys

root = sys.argv[1]
folders = int(sys.argv[2]) if len(sys.argv) > 2 else 100
for d in range(folders):
    folder = os.path.join(root, "folder%03d" % d)
    os.makedirs(folder, exist_ok=True)
    for i in range(1000):
        with open(os.path.join(folder, "file%05d.txt" % i), "wb") as f:
            f.write(b"%d %d\n" % (d, i) * (1 + i % 50))
